/*
 * Keeps the blocks of a followed QTextDocument at one line height. Changing the document or the
 * height, or an edit reported by contentsChanged, leads to reapply, which runs apply under the
 * _applying flag. Only blocks that differ are rewritten, so a pass over a matching document makes
 * no edit.
 */
#include "core/theme/text_line_height.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A height of zero or less asks for single spacing, so a block with the default format already
// matches and stays untouched.
bool hasHeight(const QTextBlockFormat &f, double lineHeight) {
    if (lineHeight <= 0)
        return f.lineHeightType() == QTextBlockFormat::SingleHeight;
    return f.lineHeightType() == QTextBlockFormat::FixedHeight && qFuzzyCompare(f.lineHeight(), lineHeight);
}

}  // namespace

void TextLineHeight::setDocument(QQuickTextDocument *document) {
    if (_document == document)
        return;
    _document = document;
    follow();
    emit documentChanged();
}

void TextLineHeight::setLineHeight(double lineHeight) {
    // qFuzzyCompare is relative and useless against 0, hence the + 1: going from 0 to 20.3
    // compares 1 with 21.3.
    if (qFuzzyCompare(_lineHeight + 1, lineHeight + 1))
        return;
    _lineHeight = lineHeight;
    reapply();
    emit lineHeightChanged();
}

void TextLineHeight::follow() {
    // Without this, edits in the former document would still trigger reapply.
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
    _followed = _document ? _document->textDocument() : nullptr;
    if (_followed)
        connect(_followed, &QTextDocument::contentsChanged, this, &TextLineHeight::reapply);
    reapply();
}

void TextLineHeight::reapply() {
    // Setting the height changes the contents again.
    if (_applying || !_followed)
        return;
    _applying = true;
    apply(_followed, _lineHeight);
    _applying = false;
}

void TextLineHeight::apply(QTextDocument *doc, double lineHeight) {
    if (!doc)
        return;
    QTextBlockFormat wanted;
    if (lineHeight > 0)
        wanted.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    else
        wanted.setLineHeight(100, QTextBlockFormat::SingleHeight);
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (hasHeight(block.blockFormat(), lineHeight))
            continue;
        // The edit block opens at the first block that needs a change, so an unchanged document
        // gets no empty edit.
        if (!editing) {
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(wanted);
    }
    if (editing)
        cursor.endEditBlock();
}
