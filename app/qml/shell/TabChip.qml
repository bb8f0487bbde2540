pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// One tab of the library: its title and count, filled while selected.
AbstractButton {
    id: chip

    property string title
    property int count
    property bool selected

    implicitHeight: 28
    implicitWidth: implicitContentWidth + 2 * Tokens.spacingM
    hoverEnabled: true
    Accessible.name: chip.title
    Accessible.role: Accessible.PageTab

    background: Rectangle {
        radius: Tokens.radiusS
        color: chip.selected ? Tokens.lsBgSelected : chip.hovered ? Tokens.lsBgHover : "transparent"
        Behavior on color {
            ColorAnimation { duration: Tokens.lsFast }
        }
    }

    contentItem: Text {
        text: chip.count > 0 ? chip.title + "  " + chip.count : chip.title
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Tokens.fontFamily
        font.pixelSize: Tokens.lsBody.pixelSize
        font.weight: chip.selected ? Font.DemiBold : Font.Normal
        color: chip.selected ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
    }
}
