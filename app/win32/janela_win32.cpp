#include "janela_win32.hpp"

#include <string>

#include "descricao_acessivel.hpp"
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
constexpr COLORREF cor_foco = RGB(0x00, 0x1F, 0x24);

// Each control's own ID, as the dialog manager and assistive technologies tell them apart.
enum : int { id_label_origem = 101, id_label_destino, id_label_quantidade, id_entry_limite, id_btn_selecionar,
             id_btn_compactar };

HFONT fonte_padrao = nullptr;  // the system's message font, as dialogs use
HFONT fonte_negrito = nullptr;  // "Arial", 10 points, bold
int dpi_sistema = 96;
int dpi = 96;  // of the monitor the window is on
HWND foco_salvo = nullptr;  // the control to give the focus back to when the window is active again

int px(int pixels) { return MulDiv(pixels, dpi, 96); }

struct medidas_texto {
    int largura;
    int altura;
    // One character of width: the digit "0", the average-character unit of text widgets (the
    // font's mean advance is narrower than its capitals and digits).
    int largura_caractere;
};

// A label's text breaks between words, and inside a word longer than the line where the line
// ends (DT_EDITCONTROL, as a multi-line edit control does), so that a long folder name is seen whole.
constexpr DWORD estilo_label = SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;

medidas_texto medir(HFONT fonte, const std::wstring& texto, int largura_quebra)
{
    HDC dc = GetDC(root);
    const HGDIOBJ anterior = SelectObject(dc, fonte);
    RECT r{0, 0, largura_quebra, 0};
    DrawTextW(dc, texto.c_str(), static_cast<int>(texto.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SIZE extensao{};
    GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &extensao);  // keeps trailing blanks
    SIZE zero{};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, anterior);
    ReleaseDC(root, dc);
    return {std::min<int>(std::max<int>(r.right, extensao.cx), largura_quebra), std::max<int>(r.bottom, tm.tmHeight),
            zero.cx};
}

// Moves a widget and has it paint itself anew: the pixels it had are not copied over, which
// would show its old text, cut to its old width, until something else repaints it.
void colocar(HWND widget, int x, int y, int largura, int altura)
{
    SetWindowPos(widget, nullptr, x, y, largura, altura, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    InvalidateRect(widget, nullptr, TRUE);
}

std::wstring texto_de(HWND janela)
{
    std::wstring texto(static_cast<std::size_t>(GetWindowTextLengthW(janela)) + 1, L'\0');
    texto.resize(static_cast<std::size_t>(GetWindowTextW(janela, texto.data(), static_cast<int>(texto.size()))));
    return texto;
}

HWND criar(int id, const wchar_t* classe, const wchar_t* texto, DWORD estilo, DWORD estilo_estendido)
{
    return CreateWindowExW(estilo_estendido, classe, texto, WS_CHILD | WS_VISIBLE | estilo, 0, 0, 0, 0, root,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// The fonts at the window's DPI, handed to the widgets.
void criar_fontes()
{
    if (fonte_padrao) DeleteObject(fonte_padrao);
    if (fonte_negrito) DeleteObject(fonte_negrito);
    NONCLIENTMETRICSW metricas{};
    metricas.cbSize = sizeof metricas;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metricas, &metricas, 0);
    metricas.lfMessageFont.lfHeight = MulDiv(metricas.lfMessageFont.lfHeight, dpi, dpi_sistema);
    fonte_padrao = CreateFontIndirectW(&metricas.lfMessageFont);
    fonte_negrito = CreateFontW(-MulDiv(10, dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Arial");
    for (HWND w : {label_origem, label_destino, label_quantidade, entry_limite, btn_selecionar})
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(fonte_padrao), FALSE);
    SendMessageW(btn_compactar, WM_SETFONT, reinterpret_cast<WPARAM>(fonte_negrito), FALSE);
}

// Stacks the widgets from the top, each centred at its natural size: a wrapping label is as
// wide as its text up to 480 pixels; widths in characters are of each widget's own font.
void dispor()
{
    const int largura_janela = px(500);
    int y = 0;
    auto label = [&](HWND l) {
        const medidas_texto m = medir(fonte_padrao, texto_de(l), px(480));
        colocar(l, (largura_janela - m.largura) / 2, y + px(5), m.largura, m.altura);
        y += m.altura + px(10);
    };
    label(label_origem);
    label(label_destino);

    // frame_limite: the text and the entry side by side, 10 pixels above and below.
    y += px(10);
    const medidas_texto quantidade = medir(fonte_padrao, texto_de(label_quantidade), 1 << 20);
    const int largura_entry = 10 * quantidade.largura_caractere + px(8);
    const int altura_linha = quantidade.altura + px(8);
    const int inicio_linha = (largura_janela - quantidade.largura - largura_entry) / 2;
    colocar(label_quantidade, inicio_linha, y + (altura_linha - quantidade.altura) / 2, quantidade.largura,
            quantidade.altura);
    colocar(entry_limite, inicio_linha + quantidade.largura, y, largura_entry, altura_linha);
    y += altura_linha + px(10);

    // frame_selecao: the first button, 10 pixels on each side of it, 10 above and below.
    y += px(10);
    const medidas_texto selecionar = medir(fonte_padrao, texto_de(btn_selecionar), 1 << 20);
    const int largura_selecionar = 30 * selecionar.largura_caractere + px(12);
    colocar(btn_selecionar, (largura_janela - largura_selecionar) / 2, y, largura_selecionar,
            selecionar.altura + px(10));
    y += selecionar.altura + px(10) + px(10);

    y += px(15);
    const medidas_texto compactar = medir(fonte_negrito, texto_de(btn_compactar), 1 << 20);
    const int largura_compactar = 40 * compactar.largura_caractere + px(12);
    colocar(btn_compactar, (largura_janela - largura_compactar) / 2, y, largura_compactar, compactar.altura + px(10));
}

// Under a high-contrast scheme Windows asks every program to draw in the scheme's colours, so
// that text can be read whatever the user's eyes need; the window's own colours hold elsewhere.
bool alto_contraste()
{
    HIGHCONTRASTW contraste{};
    contraste.cbSize = sizeof contraste;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contraste, &contraste, 0) &&
           (contraste.dwFlags & HCF_HIGHCONTRASTON);
}

// A frame `espessura` pixels wide just inside `r`.
void moldura(HDC dc, RECT r, int espessura, COLORREF cor)
{
    HBRUSH pincel = CreateSolidBrush(cor);
    for (int i = 0; i < espessura; ++i) {
        FrameRect(dc, &r, pincel);
        InflateRect(&r, -1, -1);
    }
    DeleteObject(pincel);
}

void desenhar_botao_colorido(const DRAWITEMSTRUCT& item)
{
    const bool pressionado = item.itemState & ODS_SELECTED;
    const bool contraste = alto_contraste();
    const COLORREF cor_fundo = contraste ? GetSysColor(pressionado ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                                         : (pressionado ? ciano_pressionado : ciano);
    const COLORREF cor_texto = contraste ? GetSysColor(pressionado ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                                         : RGB(0xFF, 0xFF, 0xFF);
    HBRUSH fundo = CreateSolidBrush(cor_fundo);
    FillRect(item.hDC, &item.rcItem, fundo);
    DeleteObject(fundo);
    if (contraste) moldura(item.hDC, item.rcItem, 1, cor_texto);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, cor_texto);
    const HGDIOBJ anterior = SelectObject(item.hDC, fonte_negrito);
    RECT texto = item.rcItem;
    const std::wstring rotulo = texto_de(item.hwndItem);
    DrawTextW(item.hDC, rotulo.c_str(), -1, &texto, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, anterior);
    // The focus as a solid ring, of the scheme's text colour or of a near-black that stands out
    // 7.5:1 against the cyan, where the system's dotted one would barely show.
    if (item.itemState & ODS_FOCUS) {
        RECT foco = item.rcItem;
        InflateRect(&foco, -px(3), -px(3));
        moldura(item.hDC, foco, std::max(2, px(2)), contraste ? cor_texto : cor_foco);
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
    case WM_ACTIVATE:
        // As the dialog manager does: the control that had the focus gets it back when the
        // window is active again (after a box or a chooser); the entry, the first time.
        if (LOWORD(w) == WA_INACTIVE) {
            const HWND foco = GetFocus();
            if (foco && IsChild(janela, foco)) foco_salvo = foco;
        } else if (foco_salvo) {
            SetFocus(foco_salvo);
        } else {
            // At start the number is selected, so typing replaces it, as in a dialog's field
            // (the dialog manager selects it when the entry is reached by Tab).
            SetFocus(entry_limite);
            SendMessageW(entry_limite, EM_SETSEL, 0, -1);
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the fonts and the layout at its DPI, in the
        // rectangle Windows suggests, so that the client area stays 500 × 300 scaled.
        dpi = HIWORD(w);
        criar_fontes();
        const auto* sugerido = reinterpret_cast<const RECT*>(l);
        SetWindowPos(janela, nullptr, sugerido->left, sugerido->top, sugerido->right - sugerido->left,
                     sugerido->bottom - sugerido->top, SWP_NOZORDER | SWP_NOACTIVATE);
        dispor();
        InvalidateRect(janela, nullptr, TRUE);
        return 0;
    }
    case WM_CTLCOLORSTATIC:  // labels on the window's own background, in the scheme's colours
        SetTextColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:  // a scheme switched on or off: everything is drawn again in its colours
        RedrawWindow(janela, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_DESTROY:
        DeleteObject(fonte_padrao);
        DeleteObject(fonte_negrito);
        fonte_padrao = fonte_negrito = nullptr;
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
    dpi = dpi_sistema = GetDeviceCaps(tela, LOGPIXELSY);
    ReleaseDC(nullptr, tela);
    foco_salvo = nullptr;

    // No resizing border and no maximize box: the user can't change the size.
    constexpr DWORD estilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT area{0, 0, px(500), px(300)};
    AdjustWindowRectEx(&area, estilo, FALSE, 0);
    root = CreateWindowExW(0, classe_janela, L"Zumbrelo de Arquivos em Lote", estilo, CW_USEDEFAULT, CW_USEDEFAULT,
                           area.right - area.left, area.bottom - area.top, nullptr, nullptr, instancia, nullptr);

    label_origem = criar(id_label_origem, L"STATIC", L"Origem: Nenhuma pasta selecionada.", estilo_label, 0);
    label_destino = criar(id_label_destino, L"STATIC", L"Destino: Nenhuma pasta selecionada.", estilo_label, 0);
    label_quantidade = criar(id_label_quantidade, L"STATIC", L"Quantidade de arquivos por ZIP: ",
                             SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0);
    entry_limite = criar(id_entry_limite, L"EDIT", L"20000", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    btn_selecionar = criar(id_btn_selecionar, L"BUTTON", L"1. Selecionar Origem e Destino", BS_PUSHBUTTON | WS_TABSTOP, 0);
    btn_compactar = criar(id_btn_compactar, L"BUTTON", L"2. INICIAR Compactação em LOTE", BS_OWNERDRAW | WS_TABSTOP, 0);
    criar_fontes();
    dispor();
}

bool pressionar_com_return(const MSG& mensagem)
{
    if (mensagem.message != WM_KEYDOWN || mensagem.wParam != VK_RETURN) return false;
    if (mensagem.hwnd != btn_selecionar && mensagem.hwnd != btn_compactar) return false;
    SendMessageW(root, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(mensagem.hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(mensagem.hwnd));
    return true;
}

// After a selection the focus is back on the button, and a screen reader says the chosen
// folders with it, once.
void selecionar_pastas()
{
    if (!escolher_origem_e_destino()) return;
    atualizar_labels_pastas();
    descrever_ate_sair(btn_selecionar, largo(texto_label_origem() + "; " + texto_label_destino()));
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
