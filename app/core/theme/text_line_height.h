#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextDocument>

// Gives every line of an editable text one fixed height, which a TextEdit
// (unlike a Text) has no property for:
//     TextLineHeight { document: edit.textDocument; lineHeight: 20.3 }
// Lines typed, pasted or set later take the same height.
class TextLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)

public:
    using QObject::QObject;

    QQuickTextDocument *document() const { return _document; }
    void setDocument(QQuickTextDocument *document);
    // In pixels; 0 leaves the font's own line spacing.
    double lineHeight() const { return _lineHeight; }
    void setLineHeight(double lineHeight);

    // Sets the height on every line of `doc` that lacks it, as part of the
    // edit that made those lines, so undo keeps its steps.
    static void apply(QTextDocument *doc, double lineHeight);

signals:
    void documentChanged();
    void lineHeightChanged();

private:
    void follow();
    void reapply();

    QPointer<QQuickTextDocument> _document;
    QPointer<QTextDocument> _followed;
    double _lineHeight = 0;
    bool _applying = false;
};
