import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// What the main window shows below its menus, made after its first frame: the library and
// reader, or the message that explains why the app cannot start. The controls take the app's
// font from here.
Control {
    id: body

    required property LarkspanMain main

    padding: 0
    font.family: Tokens.fontFamily
    font.pixelSize: Tokens.lsBody.pixelSize

    contentItem: Loader {
        Component.onCompleted: {
            if (body.main.normalLaunch)
                setSource("RootView.qml", { model: body.main.root })
            else
                setSource("LaunchMessage.qml", { main: body.main })
        }
    }

    FocusRing {}
}
