pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The notices floating over the list's lower end: the re-import toast, the undo toast and the
// bulk bar, top to bottom, each in the same elevated card.
ColumnLayout {
    id: overlays

    required property var library

    spacing: 8
    anchors.margins: 10

    component Card: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        implicitHeight: inner.implicitHeight + 16
        radius: 8
        color: Qt.rgba(Tokens.lsBgElevated.r, Tokens.lsBgElevated.g, Tokens.lsBgElevated.b, 0.98)
        border.width: 1
        border.color: Tokens.lsBorderElevated
        RowLayout {
            id: inner
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
        }
    }

    Card {
        objectName: "reimportToast"
        visible: overlays.library.reimportToast.message !== undefined
        LibrarySymbol {
            name: overlays.library.reimportToast.systemImage ?? ""
            size: 11
            color: overlays.library.reimportToast.isWarning ? Tokens.lsWarning : Tokens.lsSuccess
        }
        Text {
            objectName: "reimportToastText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: overlays.library.reimportToast.message ?? ""
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Tokens.lsTextPrimary
        }
    }

    Card {
        objectName: "undoToast"
        visible: overlays.library.undoToast.message !== undefined
        LibrarySymbol { name: "checkmark.circle.fill"; size: 11; color: Tokens.lsSuccess }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: overlays.library.undoToast.message ?? ""
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Tokens.lsTextPrimary
        }
        AbstractButton {
            objectName: "undoButton"
            Accessible.name: overlays.library.undoToast.actionLabel ?? ""
            contentItem: Text {
                text: overlays.library.undoToast.actionLabel ?? ""
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Tokens.lsAccent
            }
            background: Item {}
            onClicked: overlays.library.undoLastRemoval()
        }
    }

    Card {
        objectName: "bulkBar"
        visible: overlays.library.selectedCount > 0
        // Scrolls sideways where a long count and the buttons do not fit the column.
        Flickable {
            id: bulkScroller
            objectName: "bulkBarScroller"
            Layout.fillWidth: true
            implicitHeight: bulkRow.implicitHeight
            contentWidth: Math.max(bulkScroller.width, bulkRow.implicitWidth)
            contentHeight: bulkScroller.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: bulkRow.implicitWidth > bulkScroller.width
            clip: true
            RowLayout {
                id: bulkRow
                width: bulkScroller.contentWidth
                height: bulkScroller.height
                spacing: 6
                Text {
                    objectName: "bulkSelectedCount"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: overlays.library.selectedCountLabel
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextSecondary
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                Repeater {
                    model: overlays.library.bulkActions
                    Button {
                        id: bulkButton
                        required property var modelData
                        readonly property color tint: bulkButton.modelData.destructive ? Tokens.lsDanger
                                                                                        : Tokens.lsTextPrimary
                        objectName: "bulk_" + bulkButton.modelData.action
                        text: bulkButton.modelData.label
                        Accessible.name: bulkButton.text
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        topPadding: 3
                        bottomPadding: 3
                        leftPadding: 8
                        rightPadding: 8
                        contentItem: Row {
                            spacing: 4
                            LibrarySymbol {
                                name: bulkButton.modelData.systemImage
                                size: 11
                                color: bulkButton.tint
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: bulkButton.text
                                textFormat: Text.PlainText
                                font: bulkButton.font
                                color: bulkButton.tint
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            implicitHeight: 22
                            radius: 5
                            color: bulkButton.down ? Tokens.lsBgSelected
                                 : bulkButton.hovered ? Tokens.lsSurfaceHover : Tokens.lsBgOverlay
                            border.width: 1
                            border.color: Tokens.lsBorderDefault
                        }
                        onClicked: overlays.library.performBulkAction(bulkButton.modelData.action)
                    }
                }
            }
        }
    }
}
