import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Tindrel.Shell

// The import button: the "导入" capsule, a progress ring while a batch runs (a spinning fifth of a
// circle until the scan is over), then the capsule again led by a check or an exclamation mark: the
// banner asks the user to press 「导入」 again, so the word stays. Pressing it always asks the root,
// which starts or cancels a batch.
AbstractButton {
    id: button

    required property var importRun

    readonly property string mode: button.importRun.buttonMode
    readonly property bool showsCapsule: button.mode !== "running"

    Accessible.name: button.importRun.accessibilityLabel
    ToolTip.visible: hovered
    ToolTip.text: button.importRun.hoverHint
    implicitWidth: button.showsCapsule ? capsule.implicitWidth : 26
    implicitHeight: button.showsCapsule ? capsule.implicitHeight : 26
    background: Item {}

    // The pictures are plain children rather than the content item, whose deferred creation would
    // not allow the ids they need.
    Item {
        anchors.fill: parent

        Rectangle {
            id: capsule
            objectName: "importCapsule"
            visible: button.showsCapsule
            implicitWidth: capsuleRow.implicitWidth + 24
            implicitHeight: capsuleRow.implicitHeight + 12
            radius: height / 2
            color: Tokens.lsAccentSubtle
            border.width: 1
            border.color: button.mode === "failed" ? Tokens.lsDanger : Tokens.lsBorderDefault
            Row {
                id: capsuleRow
                anchors.centerIn: parent
                spacing: 4
                LibrarySymbol {
                    objectName: "importCapsuleSymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.mode === "done" ? "checkmark.circle.fill"
                        : button.mode === "failed" ? "exclamationmark.circle.fill" : "square.and.arrow.down"
                    size: 12
                    color: button.mode === "done" ? Tokens.lsSuccess
                         : button.mode === "failed" ? Tokens.lsDanger : Tokens.lsAccent
                }
                Text {
                    objectName: "importCapsuleLabel"
                    text: "导入"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Tokens.lsAccent
                }
            }
        }
        Item {
            id: ring
            anchors.centerIn: parent
            width: 26
            height: 26
            visible: button.mode === "running"

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Tokens.lsBorderDefault
            }
            Shape {
                id: arc
                anchors.fill: parent
                ShapePath {
                    strokeColor: Tokens.lsAccent
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 13
                        centerY: 13
                        radiusX: 12
                        radiusY: 12
                        startAngle: -90
                        sweepAngle: 360 * (button.importRun.indeterminate ? 0.2 : button.importRun.fraction)
                    }
                }
                RotationAnimation on rotation {
                    running: ring.visible && ring.Window.visibility !== Window.Minimized && button.importRun.indeterminate && !Tokens.reduceMotion
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
            Text {
                anchors.centerIn: parent
                visible: button.importRun.digitText.length > 0
                text: button.importRun.digitText
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                fontSizeMode: Text.Fit
                minimumPixelSize: 5
                width: 22
                horizontalAlignment: Text.AlignHCenter
                color: Tokens.lsTextPrimary
            }
        }
    }
}
