#include "SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace ravelmark {

namespace {
TSaveDialog::Runner g_runner;

QStringList Filters() {
    QStringList filters;
    for (std::size_t i = 0; i < kListingFormCount; ++i)
        filters.push_back(TSaveDialog::FilterOf(static_cast<ListingForm>(i)));
    return filters;
}

QString SuffixOf(ListingForm form) {
    const std::string_view extension = InfoOf(form).extension;
    return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
}

// The form of a file type by its place in the list. The dialog names a type as it shows it, the
// list's entry without its patterns, or as the entry whole.
ListingForm FormOf(const QFileDialog& dialog, const QString& filter) {
    const QStringList filters = dialog.nameFilters();
    for (qsizetype at = 0; at < filters.size() && at < static_cast<qsizetype>(kListingFormCount);
         ++at)
        if (filters[at] == filter || filters[at].startsWith(filter + QStringLiteral(" (")))
            return static_cast<ListingForm>(at);
    return ListingForm::kText;
}

// The save dialog never hands back a name holding a wildcard: such a name is a pattern for the
// dialog's own file list, so accepting it keeps the dialog open.
class WildcardSafeFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QString name = QFileInfo(files.front()).fileName();
            if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
                // The chosen type lists by the pattern; the other types stay as they are.
                QStringList filters = nameFilters();
                const qsizetype at = filters.indexOf(selectedNameFilter());
                if (at >= 0) {
                    QString& chosen = filters[at];
                    chosen = chosen.left(chosen.lastIndexOf(QStringLiteral(" ("))) +
                             QStringLiteral(" (") + name + QStringLiteral(")");
                    setNameFilters(filters);
                    selectNameFilter(filters[at]);
                }
                return;
            }
        }
        QFileDialog::accept();
    }
};
} // namespace

TSaveDialog::TSaveDialog(QWidget* owner)
    : dialog_(std::make_unique<WildcardSafeFileDialog>(owner)) {
    QFileDialog& d = *dialog_;
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setOption(QFileDialog::HideNameFilterDetails, true);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilters(Filters());
    d.setDefaultSuffix(SuffixOf(ListingForm::kText));
    // A name typed without an extension gets the chosen type's.
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d](const QString& filter) {
        d.setDefaultSuffix(SuffixOf(FormOf(d, filter)));
    });
    d.setSizeGripEnabled(true);
    d.setWindowModality(Qt::ApplicationModal);
}

TSaveDialog::~TSaveDialog() = default;

void TSaveDialog::LetGoAtExit() {
    if (!dialog_)
        return;
    // Qt's file system model, which the dialog lists folders with, reads each entry's details on
    // a thread of its own, and its destructor waits for that thread. Once the dialog has shown a
    // folder that holds a mount that never answers (a dead network share, a hung FUSE server),
    // that thread sleeps in the kernel for good, and destroying the dialog would hold the
    // program's end forever. So at the end the dialog is taken from its owner, which would
    // destroy it, and kept here instead: the process's exit takes it and its thread, without
    // anything joining them. It owns nothing that must be written back (the listing files are
    // written whole and synced before their confirmation), and the rest of the program still
    // ends in order (the clipboard is handed to the desktop's clipboard manager as usual). The
    // list stays reachable, so a leak checker does not count the dialog.
    static auto* const kept = new std::vector<std::unique_ptr<QFileDialog>>;
    dialog_->hide();
    dialog_->setParent(nullptr);
    kept->push_back(std::move(dialog_));
}

TSaveDialog::Runner TSaveDialog::ReplaceRunner(Runner runner) {
    return std::exchange(g_runner, std::move(runner));
}

bool TSaveDialog::Execute() {
    if (!dialog_)
        return false;
    QFileDialog& d = *dialog_;
    // The file types again, in case a wildcard name made a pattern of one last time, and the
    // type of the last confirmed save chosen. Set before the name: in a save dialog, choosing a
    // file type gives the name in the name box that type's extension, which would turn a chosen
    // "list.csv" into "list.txt".
    d.setNameFilters(Filters());
    d.selectNameFilter(FilterOf(form_));
    d.setDefaultSuffix(SuffixOf(form_));
    // Each opening starts from the last confirmed path: its folder, its name in the name box.
    const QFileInfo last(fileName_);
    if (last.isAbsolute())
        d.setDirectory(last.absolutePath());
    d.selectFile(last.isAbsolute() ? last.fileName() : fileName_);
    const int result = g_runner ? g_runner(d) : d.exec();
    if (result != QDialog::Accepted)
        return false;
    const QStringList files = d.selectedFiles();
    if (files.isEmpty())
        return false;
    fileName_ = files.front();
    form_ = FormOf(d, d.selectedNameFilter());
    return true;
}

QString TSaveDialog::FilterOf(ListingForm form) {
    // Qt shows a type without its last "(...)", the patterns it lists by: the type's own text
    // comes first, whole, and the patterns after it.
    const std::string_view name = InfoOf(form).filterName;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(" (*.") + SuffixOf(form) + QStringLiteral(")");
}

} // namespace ravelmark
