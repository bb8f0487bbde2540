import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The main window: the library and reader, or the message that explains why the app cannot
// start; its menus only post notifications.
ApplicationWindow {
    id: window

    required property LarkspanMain main

    // Whether the content has been made; until then the window shows its frame only.
    readonly property bool contentShown: content.status === Loader.Ready
    property bool contentRequested: false

    // Makes what the window shows, once. The program calls it right after the first frame, so
    // the window appears at once and the columns fill it in the next frames.
    function showContent() {
        if (window.contentRequested)
            return
        window.contentRequested = true
        menus.setSource("ShellMenuBar.qml", { main: window.main })
        if (window.main.normalLaunch)
            content.setSource("RootView.qml", { model: window.main.root })
        else
            content.setSource("LaunchMessage.qml", { main: window.main })
    }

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

    // The menus are made with the content; the first frame draws their strip, at the height the
    // bar takes with the app's font, so that nothing below it moves.
    menuBar: Item {
        objectName: "menuBarHost"
        implicitHeight: 31

        Rectangle {
            anchors.fill: parent
            visible: !menus.item
            color: Tokens.lsBgDrawer
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Tokens.lsBorderSubtle
            }
        }
        Loader {
            id: menus
            anchors.fill: parent
        }
        Connections {
            target: menus.item
            ignoreUnknownSignals: true
            function onCloseWindowRequested() { window.close() }
        }
    }

    // The first frame: the two columns' grounds where the content will lay them, so that
    // nothing moves when it arrives.
    Item {
        objectName: "windowSkeleton"
        anchors.fill: parent
        visible: window.main.normalLaunch && !window.contentShown

        Rectangle {
            id: libraryGround
            width: 300
            height: parent.height
            color: Tokens.lsBgDrawer
        }
        Rectangle {
            x: libraryGround.width
            width: 1
            height: parent.height
            color: Tokens.lsBorderSubtle
        }
        Rectangle {
            x: libraryGround.width + 1
            width: parent.width - x
            height: parent.height
            color: Tokens.lsBgReader
        }
    }

    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
    }
}
