/*
 * Turns a run's result into the icon, caption and text of one message box. A failure takes the
 * critical icon and the status's own message, while a completed run gets a fixed text under the
 * warning icon.
 */
#include "app/module_reports.h"

namespace vesk {

namespace {

const QString kSystemMessage = QStringLiteral("System Message");

Report failure(const std::string& message) {
    return {QMessageBox::Critical, kSystemMessage, QString::fromStdString(message)};
}

}  // namespace

Report bred_report(const morvane::BredResult& result) {
    if (!result.status.ok()) return failure(result.status.message());
    return {QMessageBox::Warning, kSystemMessage,
            QStringLiteral("Module bred has completed, please go next stage")};
}

Report obr_report(const morvane::ObrResult& result) {
    // There is no default label, so an ending not listed here would fall through to the completion
    // text.
    switch (result.ending) {
        case morvane::ObrResult::Ending::end_of_input:
        case morvane::ObrResult::Ending::sentinel:
            break;
        // Kept apart from errors: a warning icon, with the status's message appended as the
        // reason.
        case morvane::ObrResult::Ending::long_line:
            return {QMessageBox::Warning, kSystemMessage,
                    QStringLiteral("Module obr stopped early: ") +
                        QString::fromStdString(result.status.message())};
        case morvane::ObrResult::Ending::error:
        // A cancelled run is reported like an error, with whatever message its status carries.
        case morvane::ObrResult::Ending::cancelled:
            return failure(result.status.message());
    }
    return {QMessageBox::Warning, kSystemMessage,
            QStringLiteral("Module obr has completed, you are ready for quit")};
}

Report about_report(const QString& output_folder) {
    // arg() is applied once, so a "%1" within the folder's name stays as it is.
    return {
        QMessageBox::Information, QStringLiteral("About"),
        QStringLiteral("Morvane 1.0 \u2014 writes nonsense, then finds the words hidden in it.\n"
                       "Its files, test and ok.txt, go to %1")
            .arg(output_folder)};
}

}  // namespace vesk
