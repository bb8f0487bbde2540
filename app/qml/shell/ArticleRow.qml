pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One article of the library list: title, source and date, and the opening words.
ItemDelegate {
    id: row

    required property var articleId
    required property string title
    required property string source
    required property string dateLabel
    required property string excerpt
    required property bool needsReview
    property var selectedId

    signal activated(var id)

    readonly property bool isOpen: row.selectedId !== null && row.selectedId !== undefined && row.selectedId === row.articleId

    implicitHeight: 78
    leftPadding: Tokens.spacingL + Tokens.spacingXS
    rightPadding: Tokens.spacingL + Tokens.spacingXS
    topPadding: Tokens.spacingS
    bottomPadding: Tokens.spacingS
    hoverEnabled: true
    Accessible.name: row.title
    onClicked: row.activated(row.articleId)

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Tokens.spacingS
        anchors.rightMargin: Tokens.spacingS
        radius: Tokens.radiusM
        color: row.isOpen ? Tokens.lsBgSelected
             : row.needsReview ? Tokens.lsReviewItemBg
             : row.hovered ? Tokens.lsBgHover : "transparent"
        Behavior on color {
            ColorAnimation { duration: Tokens.lsFast }
        }
    }

    contentItem: ColumnLayout {
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.spacingXS

            Rectangle {
                visible: row.needsReview
                Layout.alignment: Qt.AlignVCenter
                width: 6
                height: 6
                radius: 3
                color: Tokens.lsImportReview
            }
            Text {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Tokens.lsTextPrimary
            }
        }

        Text {
            Layout.fillWidth: true
            text: row.excerpt
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Tokens.lsTextSecondary
        }

        Text {
            Layout.fillWidth: true
            text: row.source + "  ·  " + row.dateLabel
            elide: Text.ElideRight
            font: Tokens.lsCaption
            color: Tokens.lsTextMuted
        }
    }
}
