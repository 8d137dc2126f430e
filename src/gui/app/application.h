// CNodeweaveApp: one running copy, the language file, the splash, the document and the main
// window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSplashScreen>
#include <QTranslator>

#include <memory>

namespace nw {
class SingleInstance;
}

namespace nw::gui {

class Document;
class MainFrame;

class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // True when the main window is up; false to end the program (after telling the operator why).
    bool start_up();
    void shut_down();

    // Loads "Lexaria.qm" from `directory` (by default the program's own folder, else the installed
    // translation of the user's language); true when it did. Qt's
    // own texts (the standard buttons) then follow in the same language when Qt's translations
    // for it are installed.
    static bool load_language(QTranslator& translator, QTranslator& qt_translator, const QString& directory = {});

    MainFrame* main_frame() const { return frame_.get(); }

    // Shown at start when the model file beside the program is missing or unusable.
    static constexpr const char* kCatalogProblem =
        "%s\nUntil it is mended every device is configured as a \"Normal\" one.";

private:
    std::unique_ptr<SingleInstance> instance_;
    QTranslator translator_;
    QTranslator qt_translator_;
    bool translated_ = false;
    QPointer<QSplashScreen> splash_;
    std::unique_ptr<Document> document_;
    std::unique_ptr<MainFrame> frame_;
};

} // namespace nw::gui
