"""The text-format check over QML sources: what it must find and what it must let pass."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-qml-text-formats")
_loader = importlib.machinery.SourceFileLoader("check_qml_text_formats", SCRIPT)
_spec = importlib.util.spec_from_loader(_loader.name, _loader)
check = importlib.util.module_from_spec(_spec)
_loader.exec_module(check)

# (name, QML, lines the check must report)
CASES = [
    ("a bound title", "Item {\n    Text {\n        text: model.title\n    }\n}\n", [2]),
    ("a bound title, named plain", "Text {\n    text: model.title\n    textFormat: Text.PlainText\n}\n", []),
    ("a literal", "Text {\n    text: \"保存\"\n}\n", []),
    ("a literal in single quotes", "Text { text: '保存'; font.pixelSize: 12 }\n", []),
    ("a literal joined to a binding on the next line",
     "Text {\n    text: \"第 \"\n          + page\n}\n", [1]),
    ("a literal chosen by a condition", "Text {\n    text: busy ? \"停止\" : \"发送\"\n}\n", [1]),
    ("a binding on one line", "Row { Text { text: row.title; color: \"red\" } }\n", [1]),
    ("a component root that its users give a text", "Text {\n    property bool muted\n    font.pixelSize: 13\n}\n", [1]),
    ("a Label, a TextEdit and a TextArea",
     "Column {\n    Label { text: a }\n    TextEdit { text: b }\n    TextArea { text: c }\n}\n", [2, 3, 4]),
    ("qualified names", "Item {\n    T.Label { text: a }\n    Controls.TextArea {\n        text: b\n        textFormat: TextEdit.PlainText\n    }\n}\n", [2]),
    ("a content item", "Button {\n    text: title\n    contentItem: Text {\n        text: parent.text\n    }\n}\n", [3]),
    ("a textFormat of a child is not the parent's",
     "Text {\n    text: title\n    Text {\n        text: \"x\"\n        textFormat: Text.PlainText\n    }\n}\n", [1]),
    ("a TextField draws plain text only", "TextField {\n    text: model.query\n}\n", []),
    ("a tooltip whose content item names the format",
     "ToolTip {\n    text: site.name\n    contentItem: Text {\n        text: site.name\n        textFormat: Text.PlainText\n    }\n}\n", []),
    ("a tooltip with a bound text and the style's content item", "ToolTip {\n    text: site.name\n}\n", [1]),
    ("a tooltip with a literal", "ToolTip {\n    text: \"拖动调整宽度\"\n}\n", []),
    ("comments and strings that look like elements",
     "Item {\n    // Text { text: x }\n    /* Label {\n       text: y } */\n    property string s: \"Text { text: z }\"\n}\n", []),
    ("the word Text inside a script block", "Item {\n    function f() { return Text.PlainText }\n}\n", []),
]


class CheckQmlTextFormats(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                found = [int(problem.split(":")[1]) for problem in check.check_source(source)]
                self.assertEqual(found, lines)


if __name__ == "__main__":
    sys.exit(unittest.main())
