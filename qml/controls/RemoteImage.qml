import QtQuick
import Tavlo.Images

// A picture from the provider or the movie database, through the program's picture
// pipeline: the placeholder while it loads and when it fails, the picture decoded at the
// size shown once it is there.
NetPicture {
    placeholder: "qrc:/assets/images/logo.png"
}
