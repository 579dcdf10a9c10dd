#include "janela_win32.hpp"

#include <string>

#include "dialogos.hpp"
#include "execucao_lote.hpp"
#include "pastas_escolhidas.hpp"
#include "selecao_pastas.hpp"
#include "texto_largo.hpp"

namespace zumbrelo {

HWND root = nullptr;
HWND label_origem = nullptr;
HWND label_destino = nullptr;
HWND label_quantidade = nullptr;
HWND entry_limite = nullptr;
HWND btn_selecionar = nullptr;
HWND btn_compactar = nullptr;

namespace {

constexpr wchar_t classe_janela[] = L"ZumbreloJanelaPrincipal";
constexpr COLORREF ciano = RGB(0x00, 0xBC, 0xD4);
constexpr COLORREF ciano_pressionado = RGB(0x00, 0x97, 0xA7);

HFONT fonte_padrao = nullptr;  // the system's message font, as dialogs use
HFONT fonte_negrito = nullptr;  // "Arial", 10 points, bold
int dpi = 96;

int px(int pixels) { return MulDiv(pixels, dpi, 96); }

struct medidas_texto {
    int largura;
    int altura;
    int largura_media;  // of one average character
};

medidas_texto medir(HFONT fonte, const std::wstring& texto, int largura_quebra)
{
    HDC dc = GetDC(root);
    const HGDIOBJ anterior = SelectObject(dc, fonte);
    RECT r{0, 0, largura_quebra, 0};
    DrawTextW(dc, texto.c_str(), static_cast<int>(texto.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SIZE extensao{};
    GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &extensao);  // keeps trailing blanks
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, anterior);
    ReleaseDC(root, dc);
    return {std::min<int>(std::max<int>(r.right, extensao.cx), largura_quebra), std::max<int>(r.bottom, tm.tmHeight),
            tm.tmAveCharWidth};
}

std::wstring texto_de(HWND janela)
{
    std::wstring texto(static_cast<std::size_t>(GetWindowTextLengthW(janela)) + 1, L'\0');
    texto.resize(static_cast<std::size_t>(GetWindowTextW(janela, texto.data(), static_cast<int>(texto.size()))));
    return texto;
}

HWND criar(const wchar_t* classe, const wchar_t* texto, DWORD estilo, DWORD estilo_estendido, HFONT fonte)
{
    HWND janela = CreateWindowExW(estilo_estendido, classe, texto, WS_CHILD | WS_VISIBLE | estilo, 0, 0, 0, 0, root,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(janela, WM_SETFONT, reinterpret_cast<WPARAM>(fonte), FALSE);
    return janela;
}

// Stacks the widgets from the top, each centred at its natural size: a wrapping label is as
// wide as its text up to 480 pixels; widths in characters are of each widget's own font.
void dispor()
{
    const int largura_janela = px(500);
    int y = 0;
    auto label = [&](HWND l) {
        const medidas_texto m = medir(fonte_padrao, texto_de(l), px(480));
        MoveWindow(l, (largura_janela - m.largura) / 2, y + px(5), m.largura, m.altura, TRUE);
        y += m.altura + px(10);
    };
    label(label_origem);
    label(label_destino);

    // frame_limite: the text and the entry side by side, 10 pixels above and below.
    y += px(10);
    const medidas_texto quantidade = medir(fonte_padrao, texto_de(label_quantidade), 1 << 20);
    const int largura_entry = 10 * quantidade.largura_media + px(8);
    const int altura_linha = quantidade.altura + px(8);
    const int inicio_linha = (largura_janela - quantidade.largura - largura_entry) / 2;
    MoveWindow(label_quantidade, inicio_linha, y + (altura_linha - quantidade.altura) / 2, quantidade.largura,
               quantidade.altura, TRUE);
    MoveWindow(entry_limite, inicio_linha + quantidade.largura, y, largura_entry, altura_linha, TRUE);
    y += altura_linha + px(10);

    // frame_selecao: the first button, 10 pixels on each side of it, 10 above and below.
    y += px(10);
    const medidas_texto selecionar = medir(fonte_padrao, texto_de(btn_selecionar), 1 << 20);
    const int largura_selecionar = 30 * selecionar.largura_media + px(12);
    MoveWindow(btn_selecionar, (largura_janela - largura_selecionar) / 2, y, largura_selecionar,
               selecionar.altura + px(10), TRUE);
    y += selecionar.altura + px(10) + px(10);

    y += px(15);
    const medidas_texto compactar = medir(fonte_negrito, texto_de(btn_compactar), 1 << 20);
    const int largura_compactar = 40 * compactar.largura_media + px(12);
    MoveWindow(btn_compactar, (largura_janela - largura_compactar) / 2, y, largura_compactar,
               compactar.altura + px(10), TRUE);
}

void desenhar_botao_colorido(const DRAWITEMSTRUCT& item)
{
    const bool pressionado = item.itemState & ODS_SELECTED;
    HBRUSH fundo = CreateSolidBrush(pressionado ? ciano_pressionado : ciano);
    FillRect(item.hDC, &item.rcItem, fundo);
    DeleteObject(fundo);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0xFF, 0xFF, 0xFF));
    const HGDIOBJ anterior = SelectObject(item.hDC, fonte_negrito);
    RECT texto = item.rcItem;
    const std::wstring rotulo = texto_de(item.hwndItem);
    DrawTextW(item.hDC, rotulo.c_str(), -1, &texto, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, anterior);
    if (item.itemState & ODS_FOCUS) {
        RECT foco = item.rcItem;
        InflateRect(&foco, -px(3), -px(3));
        DrawFocusRect(item.hDC, &foco);
    }
}

LRESULT CALLBACK tratar_mensagem(HWND janela, UINT mensagem, WPARAM w, LPARAM l)
{
    switch (mensagem) {
    case WM_COMMAND:
        if (HIWORD(w) == BN_CLICKED) {
            if (reinterpret_cast<HWND>(l) == btn_selecionar) selecionar_pastas();
            if (reinterpret_cast<HWND>(l) == btn_compactar) compactar_lote();
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (item->hwndItem != btn_compactar) break;
        desenhar_botao_colorido(*item);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:  // labels on the window's own background
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
        DeleteObject(fonte_padrao);
        DeleteObject(fonte_negrito);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(janela, mensagem, w, l);
}

}  // namespace

void construir_janela(HINSTANCE instancia)
{
    pasta_origem_selecionada.clear();
    pasta_destino_selecionada.clear();

    // The icon travels inside the executable, so it is found whatever the current folder is.
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = tratar_mensagem;
    classe.hInstance = instancia;
    classe.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    classe.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    classe.lpszClassName = classe_janela;
    classe.hIcon = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    classe.hIconSm = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExW(&classe);

    HDC tela = GetDC(nullptr);
    dpi = GetDeviceCaps(tela, LOGPIXELSY);
    ReleaseDC(nullptr, tela);

    // No resizing border and no maximize box: the user can't change the size.
    constexpr DWORD estilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT area{0, 0, px(500), px(300)};
    AdjustWindowRectEx(&area, estilo, FALSE, 0);
    root = CreateWindowExW(0, classe_janela, L"Zumbrelo de Arquivos em Lote", estilo, CW_USEDEFAULT, CW_USEDEFAULT,
                           area.right - area.left, area.bottom - area.top, nullptr, nullptr, instancia, nullptr);

    NONCLIENTMETRICSW metricas{};
    metricas.cbSize = sizeof metricas;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metricas, &metricas, 0);
    fonte_padrao = CreateFontIndirectW(&metricas.lfMessageFont);
    fonte_negrito = CreateFontW(-MulDiv(10, dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Arial");

    label_origem = criar(L"STATIC", L"Origem: Nenhuma pasta selecionada.", SS_LEFT | SS_NOPREFIX, 0, fonte_padrao);
    label_destino = criar(L"STATIC", L"Destino: Nenhuma pasta selecionada.", SS_LEFT | SS_NOPREFIX, 0, fonte_padrao);
    label_quantidade = criar(L"STATIC", L"Quantidade de arquivos por ZIP: ", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0,
                             fonte_padrao);
    entry_limite = criar(L"EDIT", L"20000", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, fonte_padrao);
    btn_selecionar = criar(L"BUTTON", L"1. Selecionar Origem e Destino", BS_PUSHBUTTON | WS_TABSTOP, 0, fonte_padrao);
    btn_compactar = criar(L"BUTTON", L"2. INICIAR Compactação em LOTE", BS_OWNERDRAW | WS_TABSTOP, 0, fonte_negrito);
    dispor();
}

void selecionar_pastas()
{
    if (escolher_origem_e_destino()) atualizar_labels_pastas();
}

void atualizar_labels_pastas()
{
    SetWindowTextW(label_origem, largo(texto_label_origem()).c_str());
    SetWindowTextW(label_destino, largo(texto_label_destino()).c_str());
    dispor();
}

void compactar_lote()
{
    // Runs on the message loop's thread: the window is frozen until the box appears.
    mostrar_caixa(executar_lote(pasta_origem_selecionada, pasta_destino_selecionada, estreito(texto_de(entry_limite))));
}

}  // namespace zumbrelo
