#include "ui/gtk_web_view.h"

namespace Vexel {

// The browser is not built in yet: no page window can be made on screen.
std::unique_ptr<GtkWebView> GtkWebView::Create(WebViewEvents)
{
    return nullptr;
}

void GtkWebView::SetStorage(StringPtr, StringPtr, StringPtr) {}

} // namespace Vexel
