/*
 * Wraps the toolkit's message dialog for the updater. Plain text is turned into markup before it
 * is shown, and each box gets MB_SETFOREGROUND. InstallUpdaterDialog makes the toolkit show its
 * message dialogs through ShowUpdaterDialog's don't-ask form.
 */
#include "updater/MessageBoxes.h"

#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/dialogs/FormDontAsk.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "updater/Strings.h"

int ShowMarkupBox(const std::wstring& markup, const std::wstring& caption, uint32_t flags)
{
    return ShowMarkupBox(Ostrolux::VMarkupText(markup), caption, flags);
}

int ShowMarkupBox(const Ostrolux::VMarkupText& text, const std::wstring& caption, uint32_t flags)
{
    return Ostrolux::ShowMessageDialog(Ostrolux::GetApplicationMainForm(), text,
                                       flags | Ostrolux::MB_SETFOREGROUND,
                                       Ostrolux::GetMessageBoxCaption(caption), nullptr);
}

int ShowTextBox(const std::wstring& text, uint32_t flags, const std::wstring& caption)
{
    return ShowMarkupBox(TextToMarkup(text), caption.empty() ? std::wstring(DefaultTextBoxCaption) : caption,
                         flags | Ostrolux::MB_SETFOREGROUND);
}

std::wstring TextToMarkup(const std::wstring& text)
{
    std::wstring result = text;
    // CRLF is replaced before LF so that a pair becomes one break, not two; a lone CR left after
    // that is dropped.
    ReplaceAllInPlace(result, L"\r\n", L"[br/]");
    ReplaceAllInPlace(result, L"\n", L"[br/]");
    ReplaceAllInPlace(result, L"\r", L"");
    const std::wstring address = SupportEmailAddress;
    // Each occurrence of the support address, in any case, becomes a mailto link. Its text is the
    // address as the constant spells it, whatever case the message used.
    return ReplaceAllIgnoreCase(result, address, L"[link=\"mailto:" + address + L"\"]" + address + L"[/]", 0);
}

int ShowUpdaterDialog(QWidget* owner, const Ostrolux::VMarkupText& text, uint32_t flags,
                      const std::wstring& caption, bool* answerFlag)
{
    Ostrolux::TVFormDontAsk form(owner, text, caption, flags, answerFlag, std::wstring(),
                                 Ostrolux::VLabelVariant::Kestrune);
    return form.ShowModal();
}

void InstallUpdaterDialog()
{
    // After this call, message dialogs that the toolkit shows use the don't-ask form with the
    // updater's label variant.
    Ostrolux::SetMessageDialogFunction(ShowUpdaterDialog);
}
