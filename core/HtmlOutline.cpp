// The pane as an HTML fragment for the clipboard: nested lists, the root the one item of the
// outer list, each folder's nodes in a list inside its item, names as the pane shows them
// (AppendShownText) with & < > " ' as character references. No line breaks between the tags, so
// that a word processor pasting it adds no space. An empty tree writes nothing.

#include "FormText.h"

namespace ravelmark {

void WriteHtmlOutline(const std::function<bool(OutlineItem&)>& next, const FormSink& sink) {
    OutlineItem item;
    if (!next(item))
        return;
    const std::uint32_t top = item.level;
    std::uint32_t previous = top;
    std::string piece = "<ul>";
    for (bool first = true;; first = false) {
        if (!first) {
            if (!next(item))
                break;
            piece.clear();
            if (item.level > previous) {
                piece.append("<ul>"); // its first child: one level down (pre-order)
            } else {
                piece.append("</li>");
                for (std::uint32_t at = previous; at > item.level; --at)
                    piece.append("</ul></li>");
            }
        }
        piece.append("<li>");
        AppendHtmlText(piece, item.text);
        sink(piece);
        previous = item.level;
    }
    piece.assign("</li>");
    for (std::uint32_t at = previous; at > top; --at)
        piece.append("</ul></li>");
    piece.append("</ul>");
    sink(piece);
}

void WriteHtmlOutline(const FolderTree& tree, const FormSink& sink) {
    NodeId node = tree.TopNode();
    WriteHtmlOutline(
        [&](OutlineItem& item) {
            if (node == kNoNode)
                return false;
            item.level = tree.Level(node);
            item.text = tree.Text(node);
            node = tree.NextInPreOrder(node);
            return true;
        },
        sink);
}

} // namespace ravelmark
