pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// The collection: the chief mascot's page, a creature's companion page, the empty state or the
// grid of plates, as the reader's state says. Keeps no state of its own.
Rectangle {
    id: zoo

    required property var view   // the reader's sanctuary view map

    signal selectCreature(string creatureId)
    signal back()
    signal toggleCompanion()

    readonly property string page: zoo.view.zooPage ?? "grid"
    readonly property var cards: zoo.view.zooCards ?? []

    color: Tokens.lsBgReader
    implicitWidth: 720
    implicitHeight: zoo.page === "chief" ? 560
                  : zoo.page === "companion" ? 680
                  : zoo.page === "empty" ? empty.implicitHeight : grid.implicitHeight + 40

    // Each page is made when it opens, so its motion and status start afresh.
    Repeater {
        model: zoo.page === "chief" ? 1 : 0
        ChiefTindrelCompanionPage {
            width: zoo.width
            chief: zoo.view.chief
            onBack: zoo.back()
        }
    }

    Repeater {
        model: zoo.page === "companion" ? 1 : 0
        SanctuaryCompanionPage {
            width: zoo.width
            companion: zoo.view.companionPage
            onBack: zoo.back()
            onToggleRequested: zoo.toggleCompanion()
        }
    }

    Column {
        id: empty
        objectName: "zooEmptyState"
        visible: zoo.page === "empty"
        width: zoo.width
        topPadding: 32
        bottomPadding: 32
        spacing: 8
        SanctuarySymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "sparkles"; size: 28; color: Tokens.lsTextMuted }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.horizontalCenter: parent.horizontalCenter
            text: "图鉴还是空的"
            color: Tokens.lsTextPrimary
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width - 64
            anchors.horizontalCenter: parent.horizontalCenter
            text: "完成一轮专注，第一位栖铃就会出现在这里。"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Tokens.lsTextSecondary
            font.family: Tokens.fontFamily
            font.pixelSize: 12
        }
    }

    Grid {
        id: grid
        objectName: "zooGrid"
        visible: zoo.page === "grid"
        x: 20
        y: 20
        columns: 3
        columnSpacing: 26
        rowSpacing: 26
        readonly property real cellWidth: Math.max(10, (zoo.width - 40 - 2 * 26) / 3)
        property int built: 0   // cards made so far, so a row's height looks again at new ones

        // The tallest card of a row: a habitat on a line of its own makes one card taller than
        // its neighbours, and the row keeps one height.
        function rowHeight(row: int): real {
            let tallest = 0;
            for (let i = row * grid.columns; i < Math.min(cards.count, grid.built, (row + 1) * grid.columns); ++i) {
                const card = cards.itemAt(i);
                if (card)
                    tallest = Math.max(tallest, card.implicitHeight);
            }
            return tallest;
        }

        Repeater {
            id: cards
            model: zoo.page === "grid" ? zoo.cards : []
            onItemAdded: ++grid.built
            FocusSanctuaryAnimalCard {
                id: cell
                required property var modelData
                required property int index
                objectName: "zooCard_" + cell.modelData.id
                width: grid.cellWidth
                height: Math.max(cell.implicitHeight, grid.rowHeight(Math.floor(cell.index / grid.columns)))
                content: cell.modelData
                onActivated: zoo.selectCreature(cell.modelData.id)
            }
        }
    }
}
