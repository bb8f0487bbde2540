import QtQuick
import Tindrel.Shell

// A 1-point line along the reader's bottom edge that fills as a timed round runs; it draws no
// text and lets the pointer through.
Item {
    id: line

    property real fraction: 0
    property string accessibleName

    height: 1
    enabled: false
    Accessible.role: Accessible.ProgressBar
    Accessible.name: line.accessibleName

    Rectangle {
        anchors.fill: parent
        color: Tokens.lsBorderSubtle
        opacity: 0.2
    }
    Rectangle {
        objectName: "ambientFill"
        height: parent.height
        width: Math.max(line.fraction * line.width, 1)
        color: Tokens.lsAccentLink
        opacity: 0.16
    }
}
