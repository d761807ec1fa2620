import QtQuick
import Tavlo.Ui

// The strip of the video files in the played file's folder.
PlayerStrip {
    objectName: "playerFileList"
    files: true
}
