/*
 * Shows the About box from an AboutFacts value: fixed build facts from compile-time macros and two
 * file paths, laid out as a two-column grid of labels. The same rows are also joined into one
 * hidden label that details() returns. The Open Settings Folder button opens the settings file's
 * parent folder through the desktop's default handler.
 */
#include "dialogs/about/about_dialog.h"

#include "app/icons.h"
#include "common/text.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#ifndef NODEWEAVE_VERSION
// Each build fact falls back to the text "unknown" when the build does not define its macro, so
// the row is still shown.
#define NODEWEAVE_VERSION "unknown"
#endif
#ifndef NODEWEAVE_COMMIT
#define NODEWEAVE_COMMIT "unknown"
#endif
#ifndef NODEWEAVE_COMMIT_DATE
#define NODEWEAVE_COMMIT_DATE "unknown"
#endif

namespace nw::gui {

namespace {
// An empty path, such as a model file that was never found, shows the translated "(not known)"
// instead of a blank value.
QString path_text(const std::filesystem::path& p) {
    return p.empty() ? AboutDialog::tr("(not known)") : QString::fromStdString(p.string());
}
} // namespace

AboutDialog::AboutDialog(const AboutFacts& facts, QWidget* parent) : QDialog(parent), facts_(facts) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Management Utility"));

    auto* picture = new QLabel(this);
    picture->setPixmap(splash_pixmap().scaledToHeight(120, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel(app_title(), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // Row i of this list becomes grid row i below, so the order here is the on-screen order.
    const QList<QPair<QString, QString>> rows = {
        {tr("Version:"), QStringLiteral(NODEWEAVE_VERSION)},
        {tr("Build:"), tr("%1 of %2").arg(QStringLiteral(NODEWEAVE_COMMIT), QStringLiteral(NODEWEAVE_COMMIT_DATE))},
        {tr("Qt:"), QString::fromLatin1(qVersion())},
        {tr("Licence:"), tr("For use with the maker's devices; provided without warranty.")},
        {tr("Settings:"), path_text(facts_.settings_file)},
        {tr("Model file:"), path_text(facts_.model_file)},
    };
    QStringList lines;
    for (int i = 0; i < rows.size(); ++i) {
        auto* key = new QLabel(rows[i].first, this);
        auto* value = new QLabel(rows[i].second, this);
        // Values can be selected with the mouse so paths can be copied, and they wrap rather than
        // widen the dialog.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        grid->addWidget(key, i, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, i, 1);
        // Each row also becomes one line of the hidden text: the key, a space, then the value.
        lines << rows[i].first + QLatin1Char(' ') + rows[i].second;
    }
    // Only the value column stretches, so extra width goes to long paths.
    grid->setColumnStretch(1, 1);
    details_ = new QLabel(lines.join(QLatin1Char('\n')), this);
    details_->hide(); // the same lines as one text, for tests and accessibility

    open_folder_ = new QPushButton(tr("Open Settings &Folder"), this);
    // Disabled when no settings file is known, since an empty path has no folder to open.
    open_folder_->setEnabled(!facts_.settings_file.empty());
    connect(open_folder_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(settings_folder())); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->addButton(open_folder_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addSpacing(8);
    layout->addWidget(title);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

QString AboutDialog::details() const { return details_->text(); }

QString AboutDialog::settings_folder() const {
    // parent_path drops the file name, e.g. "cfg/user.ini" gives "cfg"; an empty settings path
    // gives an empty string.
    return QString::fromStdString(facts_.settings_file.parent_path().string());
}

} // namespace nw::gui
