#include "janela_win32.hpp"

#include <oleacc.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string_view>

#include "contraste.hpp"
#include "dialogos_roteirizados.hpp"
#include "dialogos_win32.hpp"
#include "pasta_temporaria.hpp"
#include "pastas_escolhidas.hpp"
#include "selecao_pastas.hpp"
#include "texto_largo.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using resposta = std::optional<std::string>;

std::string texto_de(HWND janela)
{
    std::wstring texto(static_cast<std::size_t>(GetWindowTextLengthW(janela)) + 1, L'\0');
    texto.resize(static_cast<std::size_t>(GetWindowTextW(janela, texto.data(), static_cast<int>(texto.size()))));
    return estreito(texto);
}

// The widget's rectangle in the main window's client coordinates.
RECT na_janela(HWND widget)
{
    RECT r;
    GetWindowRect(widget, &r);
    MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A rectangle of a device context, one 0x00RRGGBB per pixel, row by row.
std::vector<std::uint32_t> pixeis_de(HDC origem, int x, int y, int largura, int altura)
{
    HDC memoria = CreateCompatibleDC(origem);
    BITMAPINFO formato{};
    formato.bmiHeader = {sizeof(BITMAPINFOHEADER), largura, -altura, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP imagem = CreateDIBSection(origem, &formato, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ anterior = SelectObject(memoria, imagem);
    BitBlt(memoria, 0, 0, largura, altura, origem, x, y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixeis(p, p + static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura));
    SelectObject(memoria, anterior);
    DeleteObject(imagem);
    DeleteDC(memoria);
    for (auto& q : pixeis) q &= 0xFFFFFF;
    return pixeis;
}

// A window's client area as it is on the screen: read from the screen itself once what was
// painted has reached it.
std::vector<std::uint32_t> pixeis_na_tela(HWND janela)
{
    for (int i = 0; i < 5; ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(20);
    }
    RECT r;
    GetClientRect(janela, &r);
    POINT canto{0, 0};
    ClientToScreen(janela, &canto);
    HDC tela = GetDC(nullptr);
    std::vector<std::uint32_t> pixeis = pixeis_de(tela, canto.x, canto.y, r.right, r.bottom);
    ReleaseDC(nullptr, tela);
    return pixeis;
}

// Dark pixels: how much text there is.
long tinta(const std::vector<std::uint32_t>& pixeis)
{
    return std::count_if(pixeis.begin(), pixeis.end(), [](std::uint32_t q) {
        return ((q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF)) / 3 < 128;
    });
}

// Light pixels: how much text there is, drawn light on dark as a high-contrast scheme does.
long tinta_clara(const std::vector<std::uint32_t>& pixeis)
{
    return static_cast<long>(pixeis.size()) - tinta(pixeis);
}

// What is still waiting to be painted in the window, painted now.
void pintar_o_pendente() { RedrawWindow(root, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

class janela_win32 : public testing::Test {
protected:
    void SetUp() override
    {
        dialogos.instalar();
        // Wine may lose the first window made on a display that has only just come up, the more
        // so on a loaded machine: it is made again until it stands.
        for (int tentativa = 0; tentativa < 50; ++tentativa) {
            construir_janela(GetModuleHandleW(nullptr));
            if (IsWindow(root)) break;
            Sleep(100);
        }
        ASSERT_TRUE(IsWindow(root));
    }
    void TearDown() override { DestroyWindow(root); }

    // A press of the button, as the button itself reports it to the window.
    static void pressionar(HWND botao)
    {
        SendMessageW(root, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(botao));
    }

    teste::dialogos_roteirizados dialogos;
    std::deque<resposta>& respostas = dialogos.respostas;
    std::vector<std::string>& titulos = dialogos.titulos;
    std::vector<caixa_mensagem>& caixas = dialogos.caixas;
};

TEST_F(janela_win32, abre_com_os_textos_o_tamanho_fixo_e_o_icone)
{
    EXPECT_EQ(texto_de(root), "Zumbrelo de Arquivos em Lote");
    RECT cliente;
    GetClientRect(root, &cliente);
    EXPECT_EQ(cliente.right, 500);
    EXPECT_EQ(cliente.bottom, 300);
    const LONG_PTR estilo = GetWindowLongPtrW(root, GWL_STYLE);
    EXPECT_FALSE(estilo & WS_THICKFRAME);
    EXPECT_FALSE(estilo & WS_MAXIMIZEBOX);
    EXPECT_NE(GetClassLongPtrW(root, GCLP_HICON), 0);
    EXPECT_EQ(texto_de(label_origem), "Origem: Nenhuma pasta selecionada.");
    EXPECT_EQ(texto_de(label_destino), "Destino: Nenhuma pasta selecionada.");
    EXPECT_EQ(texto_de(label_quantidade), "Quantidade de arquivos por ZIP: ");
    EXPECT_EQ(texto_de(entry_limite), "20000");
    EXPECT_EQ(texto_de(btn_selecionar), "1. Selecionar Origem e Destino");
    EXPECT_EQ(texto_de(btn_compactar), "2. INICIAR Compactação em LOTE");
}

TEST_F(janela_win32, widgets_empilhados_do_topo_e_centrados)
{
    const HWND ordem[] = {label_origem, label_destino, entry_limite, btn_selecionar, btn_compactar};
    for (std::size_t i = 0; i < std::size(ordem); ++i) {
        const RECT r = na_janela(ordem[i]);
        if (ordem[i] != entry_limite) {
            EXPECT_LE(std::abs((r.left + r.right) / 2 - 250), 1) << i;
        }
        EXPECT_LT(r.right - r.left, 500) << i;
        if (i > 0) {
            EXPECT_GE(r.top, na_janela(ordem[i - 1]).bottom) << i;
        }
    }
    // The text and the entry together make the centred row.
    const RECT texto = na_janela(label_quantidade), entrada = na_janela(entry_limite);
    EXPECT_EQ(texto.right, entrada.left);
    EXPECT_LE(std::abs((texto.left + entrada.right) / 2 - 250), 1);
}

TEST_F(janela_win32, selecionar_pastas_pelos_dois_seletores)
{
    respostas = {std::nullopt};
    pressionar(btn_selecionar);
    EXPECT_EQ(titulos, std::vector<std::string>{titulo_escolha_origem});
    EXPECT_EQ(texto_de(label_origem), "Origem: Nenhuma pasta selecionada.");

    respostas = {"C:\\dados\\fotos", "\\\\servidor\\share"};
    pressionar(btn_selecionar);
    EXPECT_EQ(pasta_origem_selecionada, "C:\\dados\\fotos");
    EXPECT_EQ(pasta_destino_selecionada, "\\\\servidor\\share");
    EXPECT_EQ(texto_de(label_origem), "Origem: fotos");
    EXPECT_EQ(texto_de(label_destino), "Destino: ");

    respostas = {"D:\\outra", std::nullopt};
    pressionar(btn_selecionar);
    EXPECT_EQ(pasta_origem_selecionada, "C:\\dados\\fotos");
    EXPECT_EQ(texto_de(label_origem), "Origem: fotos");
    EXPECT_EQ(titulos.size(), 5u);
}

// The button's accessible object, as a screen reader reaches it, and its description and name.
std::pair<std::wstring, std::wstring> descricao_e_nome(HWND botao)
{
    IAccessible* acessivel = nullptr;
    if (FAILED(AccessibleObjectFromWindow(botao, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&acessivel))))
        return {L"(no object)", L""};
    VARIANT proprio{};
    proprio.vt = VT_I4;
    proprio.lVal = CHILDID_SELF;
    std::pair<std::wstring, std::wstring> lidos;
    for (auto [ler, destino] : {std::pair{&IAccessible::get_accDescription, &lidos.first},
                                std::pair{&IAccessible::get_accName, &lidos.second}}) {
        BSTR texto = nullptr;
        if ((acessivel->*ler)(proprio, &texto) == S_OK && texto != nullptr) *destino = texto;
        SysFreeString(texto);
    }
    acessivel->Release();
    return lidos;
}

TEST_F(janela_win32, pastas_escolhidas_ditas_com_o_botao_uma_vez)
{
    // With the focus back on the button after the choosers, its description says both folders;
    // its name stays its own, and once the focus leaves the description is gone.
    ShowWindow(root, SW_SHOW);
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    SetFocus(btn_selecionar);
    const std::wstring nome = L"1. Selecionar Origem e Destino";
    EXPECT_EQ(descricao_e_nome(btn_selecionar), std::pair(std::wstring(), nome));
    respostas = {"C:\\dados\\fotos", "C:\\zips"};
    pressionar(btn_selecionar);
    EXPECT_EQ(descricao_e_nome(btn_selecionar), std::pair(std::wstring(L"Origem: fotos; Destino: zips"), nome));
    SetFocus(entry_limite);
    EXPECT_EQ(descricao_e_nome(btn_selecionar), std::pair(std::wstring(), nome));
}

TEST_F(janela_win32, compactar_lote_mostra_uma_caixa_por_pressao)
{
    teste::pasta_temporaria pasta;
    for (const char* f : {"a", "b", "sub/c"}) teste::escrever_arquivo(pasta / "origem" / f, f);
    fs::create_directories(pasta / "zips");
    pressionar(btn_compactar);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0], (caixa_mensagem{desfecho::pastas_nao_escolhidas, "Selecione as pastas de origem e destino primeiro."}));

    respostas = {estreito((pasta / "origem").wstring()), estreito((pasta / "zips").wstring())};
    pressionar(btn_selecionar);
    SetWindowTextW(entry_limite, L" 2 ");
    pressionar(btn_compactar);
    ASSERT_EQ(caixas.size(), 2u);
    EXPECT_EQ(caixas[1], (caixa_mensagem{desfecho::sucesso,
                                         "Compactação concluída!\nTotal de arquivos compactados: 3\n"
                                         "Total de arquivos ZIP criados: 2"}));
    EXPECT_EQ(texto_de(entry_limite), " 2 ");  // left as typed

    SetWindowTextW(entry_limite, L"dez");
    pressionar(btn_compactar);
    ASSERT_EQ(caixas.size(), 3u);
    EXPECT_EQ(caixas[2].texto, "Informe um número válido maior que zero para o limite por ZIP.");
}

TEST_F(janela_win32, cada_controle_com_seu_id)
{
    std::vector<int> ids;
    for (HWND w : {label_origem, label_destino, label_quantidade, entry_limite, btn_selecionar, btn_compactar})
        ids.push_back(GetDlgCtrlID(w));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_GT(ids.front(), 0);
}

TEST_F(janela_win32, foco_na_entrada_ao_abrir_e_devolvido_ao_voltar)
{
    ShowWindow(root, SW_SHOW);
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), entry_limite);
    // A box or a chooser takes the window's activation, and the focus with it.
    SetFocus(btn_compactar);
    SendMessageW(root, WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(nullptr);
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), btn_compactar);
}

// Typed digits replace the number when the entry has the focus at start and after Tab.
TEST_F(janela_win32, digitar_na_entrada_substitui_o_numero)
{
    ShowWindow(root, SW_SHOW);
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(GetFocus(), entry_limite);
    const auto digitar = [](const wchar_t* texto) {
        for (const wchar_t* c = texto; *c; ++c) SendMessageW(entry_limite, WM_CHAR, *c, 1);
    };
    digitar(L"500");
    EXPECT_EQ(texto_de(entry_limite), "500");

    SetFocus(btn_compactar);
    MSG tab{btn_compactar, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(root, &tab));  // as the message loop hands it on
    ASSERT_EQ(GetFocus(), entry_limite);
    digitar(L"7");
    EXPECT_EQ(texto_de(entry_limite), "7");
}

// The ink of a label's text drawn on one unbounded line, in the label's font and the scheme's
// colours, counted by `contar`.
long tinta_numa_linha(HWND label, long (*contar)(const std::vector<std::uint32_t>&) = tinta)
{
    const std::wstring texto = largo(texto_de(label));
    HDC tela = GetDC(label);
    HDC memoria = CreateCompatibleDC(tela);
    SelectObject(memoria, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extensao{};
    GetTextExtentPoint32W(memoria, texto.c_str(), static_cast<int>(texto.size()), &extensao);
    HBITMAP imagem = CreateCompatibleBitmap(tela, extensao.cx + 10, extensao.cy);
    SelectObject(memoria, imagem);
    RECT linha{0, 0, extensao.cx + 10, extensao.cy};
    FillRect(memoria, &linha, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(memoria, TRANSPARENT);
    SetTextColor(memoria, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(memoria, texto.c_str(), -1, &linha, DT_SINGLELINE | DT_NOPREFIX);
    const long escuros = contar(pixeis_de(memoria, 0, 0, linha.right, linha.bottom));
    DeleteDC(memoria);
    DeleteObject(imagem);
    ReleaseDC(label, tela);
    return escuros;
}

// The ink of a label as it stands on the screen, counted by `contar`; looked at again for a
// while when it is not yet `esperada`, as a loaded machine may bring the painting to the screen
// late (what was left unpainted stays so, however long one looks).
long tinta_vista(HWND label, long esperada, long (*contar)(const std::vector<std::uint32_t>&) = tinta)
{
    long vista = contar(pixeis_na_tela(label));
    for (int vez = 0; vez < 20 && std::abs(vista - esperada) > esperada / 20; ++vez) vista = contar(pixeis_na_tela(label));
    return vista;
}

// After each new selection both labels show their whole new text at once, on the screen: as
// much ink as the text on one line. A long name wraps within 480 pixels, a word longer than
// the line broken where the line ends.
TEST_F(janela_win32, label_mostra_o_texto_novo_inteiro)
{
    ShowWindow(root, SW_SHOW);
    pintar_o_pendente();
    const LONG uma_linha = na_janela(label_origem).bottom - na_janela(label_origem).top;
    struct caso {
        std::string origem, destino;
        bool quebra;  // the origin's label takes more than one line
    };
    const caso casos[] = {
        {"C:\\outra\\x", "C:\\y", false},  // each label narrower
        {"C:\\dados\\origem", "C:\\zips\\Pasta com um nome longo", false},  // wider
        {"C:\\" + std::string(60, 'a') + " " + std::string(60, 'b'), "C:\\zips", true},
        {"C:\\" + std::string(150, 'm'), "C:\\zips", true},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.origem);
        respostas = {c.origem, c.destino};
        pressionar(btn_selecionar);
        pintar_o_pendente();
        for (HWND label : {label_origem, label_destino}) {
            SCOPED_TRACE(texto_de(label));
            const RECT r = na_janela(label);
            EXPECT_LE(r.right - r.left, 480);
            if (label == label_origem) {
                EXPECT_EQ(r.bottom - r.top > uma_linha, c.quebra);
            }
            const long esperada = tinta_numa_linha(label);
            EXPECT_NEAR(tinta_vista(label, esperada), esperada, esperada / 20);
        }
    }
}

// The start button's focus, on the screen: a ring at least 3:1 against the cyan next to it down
// its whole left side, and the cyan itself unchanged around it; without the focus, none.
TEST_F(janela_win32, foco_no_botao_de_iniciar_se_ve)
{
    ShowWindow(root, SW_SHOW);
    constexpr std::uint32_t ciano = 0x00BCD4;
    const auto linhas_com_anel = [&] {
        RECT r;
        GetClientRect(btn_compactar, &r);
        const std::vector<std::uint32_t> pixeis = pixeis_na_tela(btn_compactar);
        int linhas = 0;
        for (int y = 0; y < r.bottom; ++y) {
            bool anel = false;
            for (int x = 0; x < 8 && x < r.right; ++x) anel = anel || teste::contraste(pixeis[y * r.right + x], ciano) >= 3.0;
            linhas += anel;
        }
        return std::pair{linhas, pixeis};
    };
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    SetFocus(entry_limite);
    EXPECT_EQ(linhas_com_anel().first, 0);
    SetFocus(btn_compactar);
    ASSERT_EQ(GetFocus(), btn_compactar);
    RECT r;
    GetClientRect(btn_compactar, &r);
    // On a loaded machine the repaint may reach the screen late: looked at again for a while.
    auto [linhas, pixeis] = linhas_com_anel();
    for (int vez = 0; vez < 20 && linhas < r.bottom - 10; ++vez) {
        InvalidateRect(btn_compactar, nullptr, TRUE);
        std::tie(linhas, pixeis) = linhas_com_anel();
    }
    EXPECT_GE(linhas, r.bottom - 10);
    EXPECT_EQ(pixeis[1 * r.right + 1], ciano);
}

// Under a high-contrast scheme (the black one: white text on black) every label shows its text
// in the scheme's text colour, as much of it as the text on one line.
TEST_F(janela_win32, em_alto_contraste_os_labels_se_leem)
{
    const int quais[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT, COLOR_BTNTEXT};
    COLORREF antes[3];
    for (int i = 0; i < 3; ++i) antes[i] = GetSysColor(quais[i]);
    const COLORREF esquema[] = {RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF)};
    ASSERT_TRUE(SetSysColors(3, quais, esquema));
    ShowWindow(root, SW_SHOW);
    RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (HWND label : {label_origem, label_destino, label_quantidade}) {
        SCOPED_TRACE(texto_de(label));
        const long esperada = tinta_numa_linha(label, tinta_clara);
        ASSERT_GT(esperada, 0);
        EXPECT_NEAR(tinta_vista(label, esperada, tinta_clara), esperada, esperada / 20);
    }
    SetSysColors(3, quais, antes);
}

// The real message box opens over the middle of the main window, wherever the window is.
TEST_F(janela_win32, caixa_abre_sobre_o_meio_da_janela)
{
    instalar_dialogos_win32();
    SetWindowPos(root, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(root, SW_SHOW);
    static RECT caixa;
    caixa = {};
    // Read and closed from a timer, which the box's own message loop runs.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
        HWND aberta = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM achada) {
                wchar_t classe[16] = {};
                GetClassNameW(w, classe, 16);
                if (std::wstring_view(classe) != L"#32770" || GetWindow(w, GW_OWNER) != root) return TRUE;
                *reinterpret_cast<HWND*>(achada) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&aberta));
        if (!aberta || !IsWindowVisible(aberta)) return;
        KillTimer(nullptr, timer);
        GetWindowRect(aberta, &caixa);
        PostMessageW(aberta, WM_COMMAND, IDOK, 0);
    });
    mostrar_caixa(caixa_mensagem{desfecho::falhou, "Um texto qualquer"});
    RECT janela;
    GetWindowRect(root, &janela);
    ASSERT_GT(caixa.right, caixa.left);
    EXPECT_LE(std::abs((caixa.left + caixa.right) - (janela.left + janela.right)), 2);
    EXPECT_LE(std::abs((caixa.top + caixa.bottom) - (janela.top + janela.bottom)), 2);
}

TEST_F(janela_win32, return_num_botao_o_pressiona)
{
    const auto tecla = [](HWND onde, WPARAM qual) { return MSG{onde, WM_KEYDOWN, qual, 0, 0, {}}; };
    respostas = {std::nullopt};
    EXPECT_TRUE(pressionar_com_return(tecla(btn_selecionar, VK_RETURN)));
    EXPECT_EQ(titulos.size(), 1u);
    EXPECT_TRUE(pressionar_com_return(tecla(btn_compactar, VK_RETURN)));
    EXPECT_EQ(caixas.size(), 1u);
    // Return in the entry and other keys on the buttons go on to the dialog manager.
    EXPECT_FALSE(pressionar_com_return(tecla(entry_limite, VK_RETURN)));
    EXPECT_FALSE(pressionar_com_return(tecla(btn_compactar, VK_SPACE)));
    EXPECT_EQ(caixas.size(), 1u);
}

TEST_F(janela_win32, em_outro_monitor_se_redispoe_na_escala_dele)
{
    const auto retangulos = [] {
        std::vector<std::array<LONG, 4>> r;
        for (HWND w : {label_origem, label_destino, label_quantidade, entry_limite, btn_selecionar, btn_compactar}) {
            const RECT q = na_janela(w);
            r.push_back({q.left, q.top, q.right, q.bottom});
        }
        return r;
    };
    // What Windows sends when the window reaches a monitor of `novo` DPI.
    const auto mudar_para = [](int novo) {
        RECT sugerido{0, 0, MulDiv(500, novo, 96), MulDiv(300, novo, 96)};
        AdjustWindowRectEx(&sugerido, static_cast<DWORD>(GetWindowLongPtrW(root, GWL_STYLE)), FALSE, 0);
        SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(novo, novo), reinterpret_cast<LPARAM>(&sugerido));
    };
    const auto antes = retangulos();
    mudar_para(144);
    RECT cliente;
    GetClientRect(root, &cliente);
    EXPECT_EQ(cliente.right, 750);
    EXPECT_EQ(cliente.bottom, 450);
    const auto maior = retangulos();
    const auto& botao = maior.back();
    EXPECT_LE(std::abs((botao[0] + botao[2]) / 2 - 375), 1);
    EXPECT_GT(botao[3] - botao[1], (antes.back()[3] - antes.back()[1]) * 5 / 4);  // its font grew too
    mudar_para(96);
    EXPECT_EQ(retangulos(), antes);
}

}  // namespace
}  // namespace zumbrelo
