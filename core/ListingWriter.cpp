/*
 * Streams the tree to the sink through one reused buffer, so a sink must copy any line it keeps.
 */
#include "ListingWriter.h"

#include <string>

namespace ravelmark {

void WriteListing(const FolderTree& tree, const LineSink& write) {
    std::string line;
    for (NodeId node = tree.TopNode(); node != kNoNode; node = tree.NextInPreOrder(node)) {
        line.assign(tree.Level(node), '\t');
        line.append(tree.Text(node));
        line.append("\r\n");
        write(line);
    }
}

} // namespace ravelmark
