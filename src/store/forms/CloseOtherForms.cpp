#include "store/forms/CloseOtherForms.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void CloseOtherForms(const QString& captionPrefix)
{
    QHash<QWindow*, QWidget*> widgetOf;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->windowHandle() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            widgetOf.insert(widget->windowHandle(), widget);
    }
    // Windows are listed in the order they were first shown; widgets are not.
    QList<QPointer<QWidget>> forms;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (QWidget* widget = widgetOf.value(window))
            forms.append(widget);
    std::reverse(forms.begin(), forms.end());

    for (const QPointer<QWidget>& form : forms) {
        // A close handler may have taken other windows with it.
        if (!form)
            continue;
        if (!captionPrefix.isEmpty() && form->windowTitle().startsWith(captionPrefix))
            continue;
        if (auto* lasting = dynamic_cast<ClosesForGood*>(form.data()))
            lasting->closeForGood();
        else
            form->close();
    }
}
