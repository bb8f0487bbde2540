pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The Ask-AI drawer laid over the reader body: a click on the article area, the close button or
// Escape closes it; its leading edge resizes it. The panel model holds its state and width.
Item {
    id: drawer

    required property var panel   // AiFloatingPanelModel

    objectName: "askAiDrawer"
    visible: drawer.panel.isOpen || drawer.shownFraction > 0
    clip: true

    // How far the column is slid in: only opening and closing move it. Tied to x itself, the
    // closed drawer slid out across the reader while the window first took its width.
    property real shownFraction: drawer.panel.isOpen ? 1 : 0
    Behavior on shownFraction {
        NumberAnimation { duration: Tokens.lsNormal; easing.type: Easing.InOutQuad }
    }

    Binding {
        target: drawer.panel
        property: "readerColumnWidth"
        value: drawer.width
    }

    // Escape anywhere in the app closes the open drawer and reaches nothing else.
    AppKeyMonitor {
        kind: AppKeyMonitor.SheetDismiss
        enabled: drawer.panel.isOpen
        onTriggered: drawer.panel.close()
    }

    // The article area: while open, a click there closes the drawer and reaches nothing beneath.
    MouseArea {
        objectName: "articleAreaCloser"
        enabled: drawer.panel.isOpen
        x: 0
        width: column.x
        height: parent.height
        Accessible.role: Accessible.Button
        Accessible.name: "关闭问 AI"
        Accessible.description: "点击正文区域收起问 AI 抽屉"
        onClicked: drawer.panel.close()
    }

    Rectangle {
        id: column
        objectName: "askAiColumn"
        width: drawer.panel.drawerWidth
        height: parent.height
        x: drawer.width - width * drawer.shownFraction
        color: Tokens.lsBgReader

        // Beneath the drawer's own controls: what they leave (a wheel past the transcript's end,
        // a touch, a click on a blank spot) stops here and never reaches the article below.
        MouseArea {
            objectName: "askAiColumnBackstop"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            AskAiDrawerHeader {
                Layout.fillWidth: true
                panel: drawer.panel
            }
            AskAiView {
                objectName: "askAiView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                view: drawer.panel.view
                shown: drawer.panel.isOpen
            }
        }

        // The leading edge: hover shows the grip, a drag resizes (leftwards widens).
        Item {
            id: edge
            width: 10
            height: parent.height
            ToolTip.visible: resize.containsMouse && !resize.pressed
            ToolTip.text: "拖动调整宽度"
            ToolTip.delay: 600

            Rectangle {
                width: 1
                height: parent.height
                color: resize.containsMouse || resize.pressed ? Tokens.lsAccent : Tokens.lsBorderSubtle
                opacity: resize.containsMouse || resize.pressed ? 0.4 : 0.9
                Behavior on color { ColorAnimation { duration: Tokens.lsFast } }
            }
            Rectangle {
                visible: resize.containsMouse || resize.pressed
                x: 3
                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: 40
                radius: 1
                color: Tokens.lsAccent
                opacity: 0.4
            }
            MouseArea {
                id: resize
                objectName: "resizeHandle"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SizeHorCursor
                property real startX: 0
                property bool dragging: false
                onPressed: mouse => {
                    resize.startX = resize.mapToItem(drawer, mouse.x, 0).x
                    resize.dragging = false
                }
                onPositionChanged: mouse => {
                    if (!resize.pressed)
                        return
                    const translation = resize.mapToItem(drawer, mouse.x, 0).x - resize.startX
                    if (!resize.dragging && Math.abs(translation) < 1)
                        return
                    resize.dragging = true
                    drawer.panel.dragChanged(translation)
                }
                onReleased: drawer.panel.dragEnded()
                onCanceled: drawer.panel.dragEnded()
            }
        }
    }
}
