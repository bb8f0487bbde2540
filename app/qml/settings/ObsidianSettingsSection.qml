pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tindrel.Shell

// "沉淀到 Obsidian": the chosen export folder, or the vaults found to choose from.
SettingsGroup {
    id: group

    required property var section   // ObsidianFolderSection

    objectName: "sectionObsidian"
    title: "沉淀到 Obsidian"

    SettingsCaption { text: "完成阅读或手动沉淀时，文章会以「主题/标题.md」写入这个仓库目录。" }

    RowLayout {
        visible: group.section.displayState === "chosen" || group.section.displayState === "oneVault"
        spacing: 10
        Text {
            text: group.section.folderName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            Layout.fillWidth: true
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            color: Tokens.lsTextPrimary
        }
        Button {
            objectName: "obsidianChangeFolder"
            visible: group.section.displayState === "chosen"
            text: "更改目录…"
            font.family: Tokens.fontFamily
            onClicked: group.section.chooseFolder()
        }
        Button {
            objectName: "obsidianUseVault"
            visible: group.section.displayState === "oneVault"
            text: "使用此 vault"
            font.family: Tokens.fontFamily
            onClicked: group.section.persistDestination(group.section.vaults[0].path)
        }
    }
    SettingsCaption {
        visible: group.section.displayState === "chosen"
        text: "已使用这个目录；栖铃不会自动改成其他 vault。"
    }
    SettingsCaption {
        visible: group.section.displayState === "oneVault"
        text: "检测到一个 Obsidian vault；确认后才会保存为导出位置。"
    }

    SettingsCaption {
        visible: group.section.displayState === "noVault"
        text: "未检测到可用的 Obsidian vault。你可以使用栖铃默认目录，或手动选择其他目录。"
    }
    RowLayout {
        visible: group.section.displayState === "noVault"
        spacing: 8
        Button {
            objectName: "obsidianUseDefault"
            text: "使用栖铃默认目录"
            font.family: Tokens.fontFamily
            onClicked: group.section.useDefaultFolder()
        }
        Button {
            objectName: "obsidianChooseOther"
            text: "选择其他目录…"
            font.family: Tokens.fontFamily
            onClicked: group.section.chooseFolder()
        }
    }

    RowLayout {
        visible: group.section.displayState === "severalVaults"
        spacing: 8
        Text {
            text: "检测到的 vault"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            color: Tokens.lsTextPrimary
        }
        ComboBox {
            objectName: "obsidianVaultPicker"
            Accessible.name: "检测到的 vault"
            Layout.fillWidth: true
            font.family: Tokens.fontFamily
            model: ["请选择 vault"].concat(group.section.vaults.map(v => v.name))
            currentIndex: Math.max(0, group.section.vaults.findIndex(v => v.path === group.section.selectedVault) + 1)
            onActivated: index => group.section.selectedVault = index === 0 ? "" : group.section.vaults[index - 1].path
        }
    }
    Button {
        objectName: "obsidianUseSelected"
        visible: group.section.displayState === "severalVaults"
        enabled: group.section.selectedVault.length > 0
        text: "使用所选 vault"
        font.family: Tokens.fontFamily
        onClicked: group.section.useSelectedVault()
    }
    SettingsCaption {
        visible: group.section.displayState === "severalVaults"
        text: group.section.severalVaultsText
    }

    FolderDialog {
        id: folderDialog
        acceptLabel: "选择"
        onAccepted: group.section.folderChosen(folderDialog.selectedFolder)
    }
    Connections {
        target: group.section
        function onFolderRequested(startFolder: url) {
            folderDialog.currentFolder = startFolder
            folderDialog.open()
        }
    }

    // Notes exported before this folder was chosen, left in the default one.
    SettingsCaption {
        objectName: "obsidianExportsOutside"
        visible: group.section.displayState === "chosen" && group.section.exportsOutside > 0
        text: group.section.exportsOutsideText
    }
    Button {
        objectName: "obsidianMoveExportsIn"
        visible: group.section.displayState === "chosen" && group.section.exportsOutside > 0
        enabled: !group.section.moving
        text: "移到这个目录"
        font.family: Tokens.fontFamily
        onClicked: group.section.moveExportsIn()
    }
    SettingsCaption {
        objectName: "obsidianMoveOutcome"
        visible: group.section.moveOutcome.length > 0
        text: group.section.moveOutcome
    }

    SettingsCaption {
        objectName: "obsidianProblem"
        visible: group.section.problem.length > 0
        text: group.section.problem
        color: Tokens.lsDanger
    }
}
