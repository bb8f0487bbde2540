import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The main window: the library and reader, or the message that explains why the app cannot
// start; its menus only post notifications.
ApplicationWindow {
    id: window

    required property LarkspanMain main

    objectName: "mainWindow"
    title: window.main.windowTitle
    width: 1280
    height: 820
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Tokens.lsBgApp
    font.family: Tokens.fontFamily
    font.pixelSize: Tokens.lsBody.pixelSize

    menuBar: ShellMenuBar {
        main: window.main
        onCloseWindowRequested: window.close()
    }

    // What the window shows is decided once, at start-up.
    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        Component.onCompleted: {
            if (window.main.normalLaunch)
                content.setSource("RootView.qml", { model: window.main.root })
            else
                content.setSource("LaunchMessage.qml", { main: window.main })
        }
    }
}
