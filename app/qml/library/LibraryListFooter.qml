import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The end of the library list: the folded low-recommendation group's button and room for the
// floating overlays. Made by the list view in a context of its own, so it reaches the list's
// model through the view rather than through ids of the sidebar.
Column {
    id: footer

    readonly property var library: footer.ListView.view ? footer.ListView.view.model : null

    width: footer.ListView.view ? footer.ListView.view.width : 0

    AbstractButton {
        objectName: "lowRecommendationToggle"
        Accessible.name: footer.library ? footer.library.lowRecommendationLabel : ""
        visible: footer.library !== null && footer.library.showsRecommendationSections
                 && footer.library.lowRecommendationFolded
        width: parent.width
        leftPadding: 14
        topPadding: 8
        bottomPadding: 8
        contentItem: Text {
            text: "▸ " + (footer.library ? footer.library.lowRecommendationLabel : "")
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Tokens.lsTextSecondary
        }
        background: Item {}
        onClicked: footer.library.lowRecommendationExpanded = true
    }
    Item {
        width: 1
        height: footer.library ? footer.library.bottomOverlayScrollInset : 0
    }
}
