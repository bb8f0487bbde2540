import QtQuick
import Tindrel.Shell

// The main window: the library and reader, or the message that explains why the app cannot
// start; its menus only post notifications. A plain Qt Quick window: the controls, their style
// and every view come after its first frame, which draws only the window's grounds.
Window {
    id: window

    required property LarkspanMain main

    // Whether the content has been made; until then the window shows its frame only.
    readonly property bool contentShown: content.status === Loader.Ready && menus.status === Loader.Ready
    property bool contentRequested: false

    // Makes what the window shows, once. The program calls it right after the first frame, so
    // the window appears at once and the columns fill it in the next frames.
    function showContent() {
        if (window.contentRequested)
            return
        window.contentRequested = true
        menus.setSource("ShellMenuBar.qml", { main: window.main })
        content.setSource("WindowBody.qml", { main: window.main })
    }

    objectName: "mainWindow"
    title: window.main.windowTitle
    width: 1280
    height: 820
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Tokens.lsBgApp

    // The controls' default colours follow the appearance.
    ControlPalette {}

    // The menus are made with the content; the first frame draws their strip, at the height the
    // bar takes with the app's font, so that nothing below it moves.
    Item {
        id: menuBarHost
        objectName: "menuBarHost"
        width: parent.width
        height: menuBarHost.implicitHeight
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

    Item {
        y: menuBarHost.height
        width: parent.width
        height: parent.height - menuBarHost.height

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
}
