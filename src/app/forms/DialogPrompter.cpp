/*
 * Implements Prompter with Qt's standard dialogs, each titled with the product name and parented
 * to the active window. Results map back to Prompter's types: Yes, No or Cancel for questions, no
 * value for a cancelled input box, and an empty file name for a cancelled file dialog.
 */
#include "app/forms/DialogPrompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

namespace {
// With no active window this is null, and the dialog opens without a parent.
QWidget* parentWindow() { return QApplication::activeWindow(); }
// Message boxes carry the product name, as every window of the program does.
QString title() { return QStringLiteral("Zentrel工作项目管理软件"); }
}  // namespace

void DialogPrompter::message(const QString& text)
{
    QMessageBox::information(parentWindow(), title(), text);
}

bool DialogPrompter::askYesNo(const QString& text)
{
    return QMessageBox::question(parentWindow(), title(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Prompter::Answer DialogPrompter::askYesNoCancel(const QString& text)
{
    switch (QMessageBox::question(parentWindow(), title(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any other result, such as closing the box without a button, counts as Cancel.
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> DialogPrompter::inputBox(const QString& prompt, const QString& initialText)
{
    bool ok = false;
    QString text = QInputDialog::getText(parentWindow(), title(), prompt, QLineEdit::Normal,
                                         initialText, &ok);
    // A cancelled dialog yields no value, so an empty answer stays distinct from cancelling.
    if (!ok)
        return std::nullopt;
    return text;
}

QString DialogPrompter::openFileName(const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, QString(), filter);
}

QString DialogPrompter::saveFileName(const QString& caption, const QString& suggestedName,
                                     const QString& filter)
{
    QString chosenFilter;
    QString name = QFileDialog::getSaveFileName(parentWindow(), caption, suggestedName, filter, &chosenFilter,
                                                QFileDialog::DontConfirmOverwrite);
    // Example: "report" with the filter "Excel (*.xlsx)" becomes "report.xlsx"; "report.txt" keeps
    // its suffix, and a filter like "All (*)" adds nothing.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) {
        static const QRegularExpression suffix(QStringLiteral("\\*\\.(\\w+)"));
        const QRegularExpressionMatch match = suffix.match(chosenFilter);
        if (match.hasMatch())
            name += u'.' + match.captured(1);
    }
    return name;
}

bool DialogPrompter::openWithDesktop(const QString& fileOrAddress)
{
    QUrl url(fileOrAddress);
    // Text with no scheme, or naming an existing file even if part of it parses as a scheme, opens
    // as a local file; anything else opens as an address.
    if (url.scheme().isEmpty() || QFileInfo::exists(fileOrAddress))
        url = QUrl::fromLocalFile(fileOrAddress);
    return QDesktopServices::openUrl(url);
}
