import QtQuick
import QtQuick.Controls
import Tavlo

// The application window. It stays hidden until start-up has fixed its size, title
// and position, then shows the first screen.
ApplicationWindow {
    id: window
    visible: false
    color: "#0b0d16"
    title: "Tavlo"

    StackView {
        id: routes
        anchors.fill: parent
        focus: true
        initialItem: SplashScreen {}
    }
}
