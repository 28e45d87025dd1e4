/* Stand-in for the NF-e fiscal library: the four entry points the fiscal agent calls,
 * with the same calling forms (handle out-parameter; text through a caller buffer and
 * a size cell that goes in as the buffer size and comes back as the text length).
 *
 * Build options remove entry points (SEM_NOME, SEM_INICIALIZAR) for the agent's tests.
 * The environment variable FISCAL_SUBSTITUTA_MODO, read at initialisation, bends the
 * answers the same way a real library might:
 *   inicializar-falha   NFE_Inicializar answers -10
 *   nome-falha          NFE_Nome answers -1
 *   espacos             the name comes with surrounding spaces and a line break
 *   tamanho-negativo    the version's size cell comes back as -5
 *   tamanho-excedente   the version fills the buffer and reports 9000 bytes
 *   latin1              the name holds a byte that is not UTF-8
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EXPORTA __attribute__((visibility("default")))

#define NOME "Biblioteca fiscal substituta"
#define VERSAO "1.0.0-substituta"

typedef struct {
    uint32_t marca;
    char modo[32];
} Instancia;

static const uint32_t marca_viva = 0x5A454C56u;

static int instancia_valida(void* h) { return h != NULL && ((Instancia*)h)->marca == marca_viva; }

static int modo(void* h, const char* m) { return strcmp(((Instancia*)h)->modo, m) == 0; }

/* Copies as much of `texto` as fits and reports its full length, as the real one does. */
static int32_t devolver(const char* texto, int32_t comprimento, char* buffer, int32_t* tamanho) {
    if (buffer == NULL || tamanho == NULL) return -2;
    int32_t cabe = *tamanho < comprimento ? *tamanho : comprimento;
    if (cabe > 0) memcpy(buffer, texto, (size_t)cabe);
    *tamanho = comprimento;
    return 0;
}

#ifndef SEM_INICIALIZAR
EXPORTA int32_t NFE_Inicializar(void** handle, const char* arquivo_config, const char* chave_crypt) {
    (void)arquivo_config;
    (void)chave_crypt;
    if (handle == NULL) return -2;
    const char* m = getenv("FISCAL_SUBSTITUTA_MODO");
    if (m != NULL && strcmp(m, "inicializar-falha") == 0) return -10;
    Instancia* i = calloc(1, sizeof *i);
    if (i == NULL) return -3;
    i->marca = marca_viva;
    if (m != NULL) strncpy(i->modo, m, sizeof i->modo - 1);
    *handle = i;
    return 0;
}
#endif

EXPORTA int32_t NFE_Finalizar(void* handle) {
    if (!instancia_valida(handle)) return -1;
    ((Instancia*)handle)->marca = 0;
    free(handle);
    return 0;
}

#ifndef SEM_NOME
EXPORTA int32_t NFE_Nome(void* handle, char* buffer, int32_t* tamanho) {
    if (!instancia_valida(handle)) return -1;
    if (modo(handle, "nome-falha")) return -1;
    if (modo(handle, "espacos")) {
        static const char texto[] = "  " NOME " \r\n";
        return devolver(texto, (int32_t)strlen(texto), buffer, tamanho);
    }
    if (modo(handle, "latin1")) {
        static const char texto[] = "Emiss\xe3o";
        return devolver(texto, (int32_t)strlen(texto), buffer, tamanho);
    }
    return devolver(NOME, (int32_t)strlen(NOME), buffer, tamanho);
}
#endif

EXPORTA int32_t NFE_Versao(void* handle, char* buffer, int32_t* tamanho) {
    if (!instancia_valida(handle)) return -1;
    if (modo(handle, "tamanho-negativo")) {
        int32_t rc = devolver(VERSAO, (int32_t)strlen(VERSAO), buffer, tamanho);
        *tamanho = -5;
        return rc;
    }
    if (modo(handle, "tamanho-excedente")) {
        if (buffer == NULL || tamanho == NULL || *tamanho <= 0) return -2;
        memset(buffer, 'v', (size_t)*tamanho);
        *tamanho = 9000;
        return 0;
    }
    return devolver(VERSAO, (int32_t)strlen(VERSAO), buffer, tamanho);
}
