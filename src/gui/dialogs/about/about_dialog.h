// The About box: what the program is (name, version, build, the Qt it runs on, its licence) and
// where it keeps the user's settings and reads its data files, with a button to open that folder.
#pragma once

#include <QDialog>

#include <filesystem>

class QLabel;
class QPushButton;

namespace nw::gui {

struct AboutFacts {
    std::filesystem::path settings_file; // the user's profile
    std::filesystem::path model_file;    // the model capability file in use (or looked for)
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const AboutFacts& facts, QWidget* parent = nullptr);

    // The lines under the title, for tests.
    QString details() const;
    QPushButton* open_folder_button() const { return open_folder_; }
    // The folder the button opens: the settings file's.
    QString settings_folder() const;

private:
    AboutFacts facts_;
    QLabel* details_ = nullptr;
    QPushButton* open_folder_ = nullptr;
};

} // namespace nw::gui
