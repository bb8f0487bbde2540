pragma Singleton
import QtQuick
import Tindrel.Shell

// The sanctuary's paper-and-ink palette: the same in light and dark appearance.
QtObject {
    readonly property color ink: Qt.rgba(0.106, 0.2, 0.157, 1)
    readonly property color paper: Qt.rgba(0.984, 0.965, 0.918, 1)
    readonly property color paperTop: Qt.rgba(0.988, 0.973, 0.933, 1)
    readonly property color paperBottom: Qt.rgba(0.973, 0.953, 0.894, 1)
    readonly property color sprout: Qt.rgba(0.863, 0.925, 0.698, 1)
    readonly property color hairline: Qt.rgba(0.886, 0.863, 0.804, 1)
    readonly property color moss: Qt.rgba(0.435, 0.502, 0.435, 1)
    readonly property color mossSoft: Qt.rgba(0.604, 0.659, 0.604, 1)
    readonly property color cream: Qt.rgba(0.969, 0.945, 0.937, 1)
    readonly property color gold: Qt.rgba(0.906, 0.698, 0.322, 1)
    readonly property color goldDeep: Qt.rgba(0.663, 0.463, 0.165, 1)
    readonly property color inkBlack: Qt.rgba(0.09, 0.094, 0.075, 1)
    readonly property color energyPlus: Qt.rgba(0.561, 0.682, 0.357, 1)
    readonly property color energyNum: Qt.rgba(0.306, 0.478, 0.227, 1)
    readonly property color claimText: Qt.rgba(0.965, 0.949, 0.894, 1)
    readonly property string serif: Tokens.serifFontFamily

    function alpha(c: color, a: real): color {
        return Qt.rgba(c.r, c.g, c.b, a)
    }
}
