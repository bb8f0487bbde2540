import QtQuick
import QtQuick.Controls.Basic

// The row's context menu; every item acts on the clicked article alone.
Menu {
    id: menu

    required property var library
    property var articleId
    property string bucket
    property bool hasSource: false
    property bool canOpenSource: false

    // At the pointer, or below `row` when the keyboard asked (the pointer may be anywhere).
    function openFor(id, row) {
        menu.articleId = id
        const info = menu.library.menuInfo(id)
        menu.bucket = info.bucket ?? ""
        menu.hasSource = info.hasSource ?? false
        menu.canOpenSource = info.canOpenSource ?? false
        if (row)
            menu.popup(row, 16, row.height)
        else
            menu.popup()
    }

    MenuItem {
        objectName: "openArticleMenuItem"
        text: "切到此文"
        onTriggered: menu.library.openArticleId = menu.articleId
    }
    MenuItem {
        objectName: "openSourceMenuItem"
        text: "打开原网页"
        visible: menu.hasSource
        height: visible ? implicitHeight : 0
        enabled: menu.canOpenSource
        onTriggered: menu.library.openSourceUrl(menu.articleId)
    }
    MenuItem {
        objectName: "copyLinkMenuItem"
        text: "复制链接"
        visible: menu.hasSource
        height: visible ? implicitHeight : 0
        onTriggered: menu.library.copyLink(menu.articleId)
    }
    MenuItem {
        objectName: "reimportMenuItem"
        text: "重新导入"
        visible: menu.hasSource
        height: visible ? implicitHeight : 0
        onTriggered: menu.library.reimportRequested(menu.articleId)
    }
    MenuItem {
        objectName: "pasteRepairMenuItem"
        text: "粘贴补全内容"
        onTriggered: menu.library.pasteRepairRequested(menu.articleId)
    }
    MenuSeparator {}
    MenuItem {
        objectName: "moveMenuItem"
        text: menu.bucket === "inbox" ? "完成阅读" : (menu.bucket === "completed" ? "移回收件箱" : "恢复")
        onTriggered: {
            if (menu.bucket === "inbox")
                menu.library.completeArticle(menu.articleId)
            else if (menu.bucket === "completed")
                menu.library.reopenArticles([menu.articleId])
            else
                menu.library.restoreArticles([menu.articleId])
        }
    }
    MenuItem {
        objectName: "removeMenuItem"
        text: menu.bucket === "removed" ? "彻底移除" : "移除"
        onTriggered: {
            if (menu.bucket === "removed")
                menu.library.requestPermanentRemoval([menu.articleId])
            else
                menu.library.removeArticles([menu.articleId])
        }
    }
}
