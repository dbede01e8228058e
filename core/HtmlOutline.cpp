// The pane as an HTML fragment for the clipboard: nested lists, the root the one item of the
// outer list, each folder's nodes in a list inside its item, names as the pane shows them
// (AppendShownText) with & < > " ' as character references. No line breaks between the tags, so
// that a word processor pasting it adds no space. An empty tree writes nothing.

#include "FormText.h"

namespace ravelmark {

void WriteHtmlOutline(const FolderTree& tree, const FormSink& sink) {
    const NodeId top = tree.TopNode();
    if (top == kNoNode)
        return;
    std::string piece;
    std::uint32_t previous = 0;
    for (NodeId node = top; node != kNoNode; node = tree.NextInPreOrder(node)) {
        const std::uint32_t level = tree.Level(node);
        piece.clear();
        if (node == top) {
            piece.append("<ul>");
        } else if (level > previous) {
            piece.append("<ul>"); // its first child: one level down (pre-order)
        } else {
            piece.append("</li>");
            for (std::uint32_t at = previous; at > level; --at)
                piece.append("</ul></li>");
        }
        piece.append("<li>");
        AppendHtmlText(piece, tree.Text(node));
        sink(piece);
        previous = level;
    }
    piece.assign("</li>");
    for (std::uint32_t at = previous; at > tree.Level(top); --at)
        piece.append("</ul></li>");
    piece.append("</ul>");
    sink(piece);
}

} // namespace ravelmark
