import QtQuick
import Tavlo.Ui

// The strip of the season's episodes.
PlayerStrip {
    objectName: "playerEpisodList"
    files: false
}
