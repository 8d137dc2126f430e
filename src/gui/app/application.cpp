#include "app/application.h"

#include "app/document.h"
#include "app/icons.h"
#include "app/main_frame.h"
#include "app/qt_operator.h"
#include "common/text.h"
#include "config/config_types.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace nw::gui {

Application::Application() = default;

Application::~Application() { shut_down(); }

bool Application::load_language(QTranslator& translator, QTranslator& qt_translator, const QString& directory) {
    QStringList dirs{directory};
    if (directory.isEmpty()) {
        // Beside the program first (the switch a user makes by copying the file there); installed,
        // the translation of the user's language under PREFIX/share/nodeweave/lang.
        dirs = {QCoreApplication::applicationDirPath(),
                QCoreApplication::applicationDirPath() + QStringLiteral("/../share/nodeweave/lang/") +
                    QLocale::system().name()};
    }
    const auto loaded = std::find_if(dirs.begin(), dirs.end(), [&](const QString& dir) {
        return translator.load(QStringLiteral("Lexaria"), dir);
    });
    if (loaded == dirs.end() || !QCoreApplication::installTranslator(&translator)) return false;
    // The language is the one the program's translation is in; without Qt's own file for it the
    // standard buttons stay in English, and the program's texts still change.
    const QString language = translator.language();
    if (!language.isEmpty() &&
        qt_translator.load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_translator);
    return true;
}

bool Application::start_up() {
    // The language first, so that even the single-instance message speaks it.
    translated_ = load_language(translator_, qt_translator_);
    if (translated_) {
        // A font that has the Chinese glyphs, ahead of the Latin ones.
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                          font.family()});
        QApplication::setFont(font);
    }

    instance_ = std::make_unique<SingleInstance>("NodeweaveExecuteOnce");
    if (!instance_->acquire(6)) {
        QMessageBox::warning(nullptr, app_title(), ui("Management utility has been executed."));
        return false;
    }

    splash_ = new QSplashScreen(splash_pixmap());
    splash_->show();
    QApplication::processEvents();

    QtOperator start_operator(nullptr);
    document_ = std::make_unique<Document>(nullptr, &start_operator);
    frame_ = std::make_unique<MainFrame>(*document_);
    connect(frame_.get(), &MainFrame::first_worker_event, this, [this] {
        if (splash_) splash_->close();
    });
    frame_->show();
    // Without its model file every device would be configured as a "Normal" one: said at once.
    if (const ModelCatalog catalog = ModelCatalog::find_default(); !catalog.error().empty()) {
        const OperatorText text(kCatalogProblem, {catalog.error()});
        QTimer::singleShot(0, frame_.get(), [frame = frame_.get(), text] {
            QMessageBox::warning(frame, app_title(), ui(text));
        });
    }
    return true;
}

void Application::shut_down() {
    if (splash_) splash_->close();
    frame_.reset(); // stops discovery and saves the sort direction
    document_.reset(); // saves the settings
    instance_.reset();
    if (translated_) {
        QCoreApplication::removeTranslator(&qt_translator_);
        QCoreApplication::removeTranslator(&translator_);
    }
    translated_ = false;
}

} // namespace nw::gui
