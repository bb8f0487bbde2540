pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A drop-down menu of the menu bar, drawn with the design tokens.
Menu {
    id: menu

    font.family: Tokens.fontFamily
    font.pixelSize: Tokens.lsBody.pixelSize
    padding: Tokens.spacingXS

    background: Rectangle {
        implicitWidth: 220
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderElevated
        radius: Tokens.radiusM
    }

    // While the menu is open an entry's underlined letter alone chooses it, as desktop menus do.
    Instantiator {
        model: menu.opened ? menu.count : 0
        delegate: Shortcut {
            required property int index
            readonly property var entry: menu.itemAt(index)
            readonly property int mark: entry && entry.text ? entry.text.indexOf("&") : -1
            enabled: mark >= 0 && entry.enabled
            sequence: mark >= 0 ? entry.text.charAt(mark + 1) : ""
            onActivated: {
                const action = entry.action
                menu.dismiss()
                if (action)
                    action.trigger()
                else
                    entry.triggered()
            }
        }
    }

    delegate: MenuItem {
        id: menuItem
        implicitHeight: 28
        Accessible.name: itemLabel.plain
        contentItem: itemLabel
        MnemonicLabel {
            id: itemLabel
            leftPadding: Tokens.spacingS
            mnemonicText: menuItem.text
            font: menuItem.font
            color: menuItem.enabled ? Tokens.lsTextPrimary : Tokens.lsTextMuted
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Tokens.radiusS
            color: menuItem.highlighted && menuItem.enabled ? Tokens.lsBgHover : "transparent"
        }
    }
}
