#pragma once

namespace zumbrelo {

// Gives every line edit of the program (ours and those of Qt's own dialogs) an accessibility
// interface of its own, from before the first one is made; once is enough. Qt 6.4's text interface for line
// edits never returns from textAtOffset() at the end of the text for word and sentence
// boundaries: a screen reader moving by words there (Orca's Ctrl+Right) freezes the window.
// This one answers that case as Qt 5 did (an empty item at the end) and leaves the rest to
// Qt: the widget's name, state and relations to QAccessibleWidget, the text boundaries to
// QAccessibleTextInterface's own implementation. A password field keeps Qt's interface, which
// hides its text.
void instalar_entradas_acessiveis();

}  // namespace zumbrelo
