#include "ListingWriter.h"

#include <string>

namespace ravelmark {

void WriteListing(const FolderTree& tree, const LineSink& write) {
    std::string line;
    NodeId node = tree.TopNode();
    while (node != kNoNode) {
        line.assign(tree.Level(node), '\t');
        line.append(tree.Text(node));
        line.append("\r\n");
        write(line);

        // Pre-order: first child, else next sibling, else the next sibling of the nearest
        // ancestor that has one.
        if (tree.ChildCount(node) > 0) {
            node = tree.FirstChild(node);
            continue;
        }
        while (node != kNoNode) {
            const NodeId next = tree.NextSibling(node);
            if (next != kNoNode) {
                node = next;
                break;
            }
            node = tree.Parent(node);
        }
    }
}

} // namespace ravelmark
