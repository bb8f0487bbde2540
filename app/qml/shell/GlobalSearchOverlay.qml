pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The global search as an overlay of the window: a bare sheet whose card holds the search field.
LSSheet {
    id: overlay

    bare: true

    Rectangle {
        width: Math.min(640, overlay.width - 48)
        height: 64
        radius: 12
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderElevated

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Tokens.spacingL
            anchors.rightMargin: Tokens.spacingM
            spacing: Tokens.spacingS

            TextField {
                id: field
                objectName: "globalSearchField"
                Layout.fillWidth: true
                placeholderText: "搜索文章与摘抄"
                placeholderTextColor: Tokens.lsTextMuted
                color: Tokens.lsTextPrimary
                font.family: Tokens.fontFamily
                font.pixelSize: 16
                background: Item {}
                Connections {
                    target: overlay
                    function onVisibleChanged() {
                        if (overlay.visible) {
                            field.text = ""
                            field.forceActiveFocus()
                        }
                    }
                }
            }
            CloseIconButton {
                help: "关闭"
                onClicked: overlay.dismissed()
            }
        }
    }
}
