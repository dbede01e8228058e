#pragma once

// The listing in the forms people use besides the plain one: tree lines, Markdown, a web page,
// CSV and JSON. Each form is a writer behind one table of callbacks (FormWriter), which WriteForm
// drives over the pane's nodes in pre-order, root first; what a form writes goes to a sink piece
// by piece, so no form holds the listing whole. Forms that show sizes and dates ask a
// DetailsSource for them, a block of nodes at a time, so the details of the whole listing are
// never held either. The plain listing (ListingWriter.h) is the first form and stays as it is.
//
// Plain core: no Qt, no file-system call. The details, the time zone and the safe save belong to
// the Linux layer.

#include "FolderTree.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ravelmark {

// In the order the save dialog offers them; the plain listing first. What each form writes is
// told at the top of its writer's file (TextForm.cpp, TreeLinesForm.cpp, MarkdownForm.cpp,
// WebPageForm.cpp, CsvForm.cpp, JsonForm.cpp).
enum class ListingForm : std::uint8_t { kText, kTreeLines, kMarkdown, kWebPage, kCsv, kJson };
inline constexpr std::size_t kListingFormCount = 6;

// What an item is, as the forms that show details name it: a folder (also a link to a folder
// that the walk followed), a file, a link the walk did not follow (to a file, or to nothing), or
// one of the special files: a named pipe, a socket, a character or a block device.
enum class ItemKind : std::uint8_t {
    kFolder,
    kFile,
    kLink,
    kFifo,
    kSocket,
    kCharDevice,
    kBlockDevice,
};

enum class DetailsState : std::uint8_t {
    kKnown,      // size and date read
    kVanished,   // the item is gone since the walk listed it
    kUnreadable, // refused or failed (permissions, an input/output error)
    kPending,    // its read did not come back (a mount that does not answer): the save went on
};

// What the file system tells of one item, not following a link (a link's own size and date).
struct ItemDetails {
    DetailsState state = DetailsState::kPending;
    ItemKind kind = ItemKind::kFile;
    std::uint64_t size = 0;    // in bytes
    std::int64_t modified = 0; // last change, seconds since 1970-01-01 UTC
    std::uint32_t modifiedNanos = 0;
    std::int32_t utcOffset = 0;     // seconds east of UTC of the local time at `modified`
    std::string target;             // a link's text (followed or not)
    // The item's identity, and its number of names, for counting each file once in totals; for
    // a followed link, the identity of the folder it leads to. 0/0: not known.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t links = 1;
};

// Counted over the nodes below the root.
struct ListingTotals {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;   // every item that is not a folder, links included
    std::uint64_t bytes = 0;   // the sizes that are known
    std::uint64_t unknown = 0; // items whose details are not known
    // Folders that could not be read (the root among them); those kept closed by the depth are
    // not counted: that is the user's choice.
    std::uint64_t unread = 0;
};

// What a form may say about the listing as a whole.
struct ListingContext {
    std::string rootPath;      // the folder that was dropped, its full path as bytes
    std::uint32_t depth = 0;   // "Max Depth:"
    std::string filter;        // the file-type mask ("*.*": all files)
    bool hiddenListed = false; // hidden items listed too (ravelmark-list --all)
    std::int64_t listedAt = 0; // when the listing was made (SOURCE_DATE_EPOCH when set)
    std::int32_t listedAtOffset = 0;
};

// Fills `out[i]` with the details of `nodes[i]`; the nodes come in pre-order, a block of at most
// kDetailsBlock at a time, each block asked before any of its nodes is written (`out` comes
// filled with default, pending, details). It may throw to abandon the save (the user's Stop):
// WriteForm then writes nothing more (nothing at all when it throws at the first block) and
// passes the exception on; the caller throws away what was written.
using DetailsSource = std::function<void(const FolderTree& tree, std::span<const NodeId> nodes,
                                         std::span<ItemDetails> out)>;
// Few enough details to hold, many enough that the reads of a block can be in flight together.
inline constexpr std::size_t kDetailsBlock = 4096;

// Hands the form's bytes on, piece by piece, in order.
using FormSink = std::function<void(std::string_view bytes)>;

// The save dialog's entry of a form ("Markdown (*.md)"), the extension given to a name typed
// without one ("md"), and whether it shows sizes and dates.
struct FormInfo {
    std::string_view filterName;
    std::string_view extension;
    bool needsDetails = false;
};
[[nodiscard]] const FormInfo& InfoOf(ListingForm form) noexcept;

// Writes the tree's nodes in `form`. An empty tree gives what the form gives for no items (the
// plain listing: nothing). `details` is asked only by forms that need it; without one, those
// forms write every item's details as pending. Gives the counts the form's end was given
// (FormWriters.h), for the user to be told what the listing lacks.
ListingTotals WriteForm(const FolderTree& tree, ListingForm form, const ListingContext& context,
                        const DetailsSource& details, const FormSink& sink);

// The pane as an HTML fragment for the clipboard: nested lists, one item per node, names as text.
void WriteHtmlOutline(const FolderTree& tree, const FormSink& sink);

// The same outline from nodes kept apart from a tree: `next` gives them in pre-order, each with
// its level below the root (the root's 0) and its text, and returns false after the last.
struct OutlineItem {
    std::uint32_t level = 0;
    std::string_view text;
};
void WriteHtmlOutline(const std::function<bool(OutlineItem&)>& next, const FormSink& sink);

// Why a folder that shows nothing was not read, in the words every form uses: "below the depth
// limit", the system's reason ("Permission denied"), "vanished", "no answer", "leads back to
// <the folder's path>", "not reached before the stop".
inline constexpr std::string_view kUnreadBelowDepth = "below the depth limit";
inline constexpr std::string_view kUnreadVanished = "vanished";
inline constexpr std::string_view kUnreadNoAnswer = "no answer";
inline constexpr std::string_view kUnreadLeadsBack = "leads back to ";
inline constexpr std::string_view kUnreadStopped = "not reached before the stop";

// A name made valid UTF-8, each ill-formed part as U+FFFD, as every form but the plain listing
// shows it (and a reader such as GTK requires of text on the clipboard): the number of bytes it
// then takes, and those bytes written at `out`, which has room for them; returns the end.
[[nodiscard]] std::size_t ValidUtf8Size(std::string_view text) noexcept;
char* CopyValidUtf8(std::string_view text, char* out) noexcept;

// How a form names the state of an item's details: "" when known.
[[nodiscard]] std::string_view StateText(DetailsState state) noexcept;

} // namespace ravelmark
