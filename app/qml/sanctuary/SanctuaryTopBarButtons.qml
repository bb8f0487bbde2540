import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The reader's top-bar entries of the sanctuary: the growth point while no round runs on an
// unfinished article (or a harvest waits), and the companion's portrait or the chief's moon.
Row {
    id: buttons

    required property var controller   // ReaderSanctuaryController
    readonly property var view: buttons.controller.view

    spacing: 4

    component SquareButton: AbstractButton {
        id: square
        property string glyph
        property string help
        implicitWidth: 30
        implicitHeight: 30
        hoverEnabled: true
        ToolTip.visible: square.hovered && square.help.length > 0
        ToolTip.text: square.help
        ToolTip.delay: 600
        background: Rectangle {
            radius: 6
            color: square.hovered ? Tokens.lsSurfaceHover : Qt.rgba(0, 0, 0, 0.001)
        }
        contentItem: Text {
            text: square.glyph
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            color: Tokens.lsTextPrimary
        }
    }

    SquareButton {
        objectName: "growthPointButton"
        visible: buttons.view.growthPointVisible || buttons.view.hasPendingHarvest
        glyph: buttons.view.hasPendingHarvest ? "✦" : "❦"
        help: buttons.view.growthPointHelp
        Accessible.name: buttons.view.growthPointHelp
        onClicked: buttons.controller.pressGrowthPoint()
    }
    SquareButton {
        id: companionButton
        objectName: "companionTopBarButton"
        readonly property string art: buttons.view.companionArt ?? ""
        readonly property bool present: buttons.view.companionButtonVisible
        // Comes and goes with a fade and a scale from 0.7 about its trailing edge.
        visible: companionButton.opacity > 0
        opacity: companionButton.present ? 1 : 0
        scale: companionButton.present ? 1 : 0.7
        transformOrigin: Item.Right
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        Behavior on scale { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        glyph: buttons.view.companionEmoji || "🐾"
        // The creature's own portrait; the emoji only where its picture is missing.
        contentItem: Item {
            Image {
                objectName: "companionPortrait"
                visible: companionButton.art.length > 0
                anchors.fill: parent
                anchors.margins: 2
                source: companionButton.art
                sourceSize.width: 52
                sourceSize.height: 52
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.ignored: true
            }
            Text {
                visible: companionButton.art.length === 0
                anchors.fill: parent
                text: companionButton.glyph
                textFormat: Text.PlainText
                font.family: Tokens.familyFor(text)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                color: Tokens.lsTextPrimary
                Accessible.ignored: true
            }
        }
        help: (buttons.view.companionName ?? "") + "正在陪读"
        Accessible.name: "打开" + (buttons.view.companionName ?? "") + "的陪伴页"
        onClicked: buttons.controller.openCompanionFromTopBar()
    }
    SquareButton {
        objectName: "chiefTopBarButton"
        visible: !buttons.view.companionButtonVisible
        // The drawn moon: no emoji font can be counted on here.
        contentItem: Item {
            MoonPhaseGlyph {
                anchors.centerIn: parent
                width: 14
                height: 14
                litFraction: (buttons.view.chief ?? {}).litFraction ?? 0.12
            }
        }
        help: "首席栖铃正在陪读"
        Accessible.name: "打开首席栖铃的陪伴页"
        onClicked: buttons.controller.openChiefFromTopBar()
    }
}
