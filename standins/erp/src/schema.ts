// Catalogue of the tables the ERP shares with the terminals.
// One definition drives three things: the server's own SQLite tables, the
// PostgreSQL-dialect description served at /general/pdv/table/full-ddl, and the
// SQL scripts of the download streams.

export type Fluxo = "dados" | "acesso";
/** Which rows of a table a terminal receives. */
export type Escopo =
  | "todos" // every row
  | "proprio" // only the terminal's own row (table pdv)
  | "do_pdv" // rows whose pdv_id is the terminal
  | "nunca"; // kept on the server only

export interface IndiceDef {
  nome: string;
  colunas: string[];
  unico?: boolean;
  onde?: string; // PostgreSQL WHERE clause
  expressao?: string; // index over an expression (the terminal skips these)
}

export interface TabelaDef {
  nome: string;
  colunas: Array<[string, string]>; // name, PostgreSQL type
  pk: string[];
  indices: IndiceDef[];
  fluxos: Fluxo[];
  escopo: Escopo;
  /** Columns the download never sends (terminal-local state). */
  naoEnviar: string[];
}

const TIPOS: Record<string, string> = {
  i: "integer",
  b: "bigint",
  s: "smallint",
  bo: "boolean",
  n: "numeric(14,2)",
  n4: "numeric(14,4)",
  n7: "numeric(18,7)",
  v: "character varying(255)",
  v20: "character varying(20)",
  c1: "character(1)",
  t: "text",
  d: "date",
  ts: "timestamp without time zone",
  tz: "timestamp with time zone",
  j: "jsonb",
  by: "bytea",
  u: "uuid",
};

interface Opcoes {
  pk?: string[];
  indices?: IndiceDef[];
  fluxos?: Fluxo[];
  escopo?: Escopo;
  naoEnviar?: string[];
}

const BASE = "datacriacao:ts dataatualizacao:ts";

function tabela(nome: string, colunas: string, op: Opcoes = {}): TabelaDef {
  const cols: Array<[string, string]> = [];
  for (const parte of `${colunas} ${BASE}`.trim().split(/\s+/)) {
    const [c, t] = parte.split(":");
    const tipo = TIPOS[t ?? "t"];
    if (!tipo) throw new Error(`tipo desconhecido ${t} em ${nome}.${c}`);
    if (!cols.some(([x]) => x === c)) cols.push([c, tipo]);
  }
  return {
    nome,
    colunas: cols,
    pk: op.pk ?? ["id"],
    indices: op.indices ?? [],
    fluxos: op.fluxos ?? ["dados"],
    escopo: op.escopo ?? "todos",
    naoEnviar: op.naoEnviar ?? [],
  };
}

const idx = (t: string, cols: string[], extra: Partial<IndiceDef> = {}): IndiceDef => ({
  nome: `${t}_${cols.join("_")}_${extra.unico ? "uk" : "idx"}`,
  colunas: cols,
  ...extra,
});

const ACESSO: Fluxo[] = ["dados", "acesso"];

export const TABELAS: TabelaDef[] = [
  tabela(
    "pdv",
    `id:i empresa_id:i schema_info_id:i schema_name:v apelido:v token:v status:v20 origem:c1 n_unidade:v
     layout:v20 modelo_pre_venda:v20 prevenda_commanda:bo canal_venda_id:i conta_corrente_id:i
     produtos_armazenamento_id:i tabela_preco_id:i tipo_acima_de:c1 acima_de:n tabela_acima_de:i
     permitir_busca_produtos:bo exibir_saldo:bo requisitar_vendedor:bo requisitar_cpf_nota:bo update_table_sell:bo
     active_checkout:bo gaveta_automatica:bo solicitar_cadastro:bo print_promissoria:bo confissao_divida_venda:bo
     confissao_divida_promissoria:bo gerar_controle_entrega:bo conferencia_pre_venda:bo requisitar_tipo_entrega:bo
     venda_somente_atraves_de_pre_venda:bo enviar_separacao:bo participa_sorteio:bo
     bloquear_historico_empresa_consolidada:bo perguntar_presente:bo fecha_facil:bo permitir_vendas:bo operar_caixa:bo
     atacado:bo permitir_entrada:bo nfc_cartao:bo print_carne:bo show_all_stock:bo coid_saida_id:i coid_entrada_id:i
     sorteio_id:i conta_digital_id:i armazenamento_fiscal_id:i modelo_default:i modelo_documento_default:i
     documentos:j tef_id:i tef:j versao:v first_sinc:bo ultimo_download:ts ultimo_download_temp:ts
     ultimo_protocolo:v ultimo_sinc_imagem:ts`,
    {
      fluxos: ACESSO,
      escopo: "proprio",
      naoEnviar: ["first_sinc"],
      indices: [idx("pdv", ["token"], { unico: true })],
    },
  ),
  tabela(
    "empresa",
    `id:i empresa:v fantasia:v nomeresumido:v cnpj:v20 inscricao_estadual:v20 endereco:v numero:v20 complemento:v
     bairro:v cidade:v uf:c1 cep:v20 codigo_municipio:v20 telefone:v20 email:v grupo:v20 schema_info_id:i pais:i
     time_zone_id:i moeda_padrao_id:i parametros_fiscal_id:i parametros_devolucao_id:i parametros_financeiro_id:i
     regime_id:i logo_arquivo_id:i ativo:bo`,
    { fluxos: ACESSO },
  ),
  tabela("time_zone", "id:i descricao:v utc:v20 ativo:bo", { fluxos: ACESSO }),
  tabela(
    "usuarios",
    `id:i usuario:v nome_completo:v apelido:v senha:v chavecartao:v idioma:v20 avatar:t email:v telefone:v20
     data_nascimento:d utc_id:i nivel_id:i ativo:bo`,
    { fluxos: ACESSO, indices: [idx("usuarios", ["usuario"])] },
  ),
  tabela("usuario_schema", "id:i usuario_id:i schema_info_id:i nivel_id:i terminal:bo ativo:bo", {
    fluxos: ACESSO,
    indices: [idx("usuario_schema", ["usuario_id"])],
  }),
  tabela("usuarios_empresas_acesso", "id:i usuario_schema_id:i empresa_id:i acesso:bo", {
    fluxos: ACESSO,
    indices: [idx("usuarios_empresas_acesso", ["usuario_schema_id", "empresa_id"])],
  }),
  tabela(
    "nivel",
    `id:i descricao:v permitir_venda_sem_saldo:bo permitir_limite_excedido:bo permitir_venda_inadimplente:bo
     dispensar_juros:bo permitir_visualizar_lucro:bo dados:j ativo:bo`,
    { fluxos: ACESSO },
  ),
  tabela("nivel_itens", "id:i nivel_id:i cluster_recurso_acao_id:i permissao:bo", {
    fluxos: ACESSO,
    indices: [idx("nivel_itens", ["nivel_id"])],
  }),
  tabela("recurso_acao", "id:i cluster_recurso_acao_id:i metodo:v20 url:v descricao:v ativo:bo", {
    fluxos: ACESSO,
  }),
  tabela(
    "parametros_venda",
    `id:i empresa_id:i casadecimal_totalizador:s casadecimal_unitario:s casadecimal_quantidade:s
     codigo_balanca:v20 venda_sem_estoque:bo exigir_liberacao_senha:bo prazo_validade_orcamento:i cashback_ativo:bo
     cashback_aliquota:n clube_ativo:bo bloquear_vencidos_apos:i dados:j`,
  ),
  tabela(
    "parametros_fiscal",
    `id:i empresa_id:i regime_id:i csosn:v20 cst_pis:v20 cst_cofins:v20 cst_icms:v20 cst_ipi:v20 aliq_pis:n
     aliq_cofins:n aliq_ipi:n aliq_icms:n cfop_estadual:v20 cfop_interestadual:v20 ambiente:s csc_id:v20 dados:j`,
  ),
  tabela("parametros_financeiro", "id:i empresa_id:i mora_multa:n mora_mes:n mora_diaria:n dados:j"),
  tabela("parametros_devolucao", "id:i empresa_id:i dias_maximodevolucao:i dados:j"),
  tabela("moeda", "id:i descricao:v simbolo:v20 codigo_iso:v20 casas_decimais:s transacoes:j ativo:bo"),
  tabela("banco", "id:i codigo:v20 descricao:v ativo:bo"),
  tabela("bandeira_cartao", "id:i descricao:v tipo:v20 codigo_sefaz:v20 ativo:bo"),
  tabela("pix", "id:i empresa_id:i descricao:v chave:v tipo_chave:v20 banco_id:i conta_corrente_id:i ativo:bo"),
  tabela(
    "prazo_pagamento",
    `id:i descricao:v tipo_forma:v20 showvendas:bo prioridade:i suspenso:bo tipo_vencimento:v20 intervalos:j
     dias_vencimento:j prazo_minimo_dias:i meio_pagamentos:j desdobramento:j dados:j ativo:bo`,
  ),
  tabela("prazo_pagamento_tabelas", "id:i prazo_pagamento_id:i tabela_id:i permitir:bo"),
  tabela("boletos_configuracao", "id:i empresa_id:i descricao:v banco_id:i carteira:v20 dados:j ativo:bo"),
  tabela(
    "serie_fiscal",
    "id:i empresa_id:i pdv_id:i modelo_documento_id:i serie:v20 ultimo_documento:i ativo:bo",
    { indices: [idx("serie_fiscal", ["pdv_id", "modelo_documento_id"])] },
  ),
  tabela("modelo_documento", "id:i descricao:v abreviacao:v20 op_fiscal:bo uso_pdv:bo pais_id:i ativo:bo"),
  tabela(
    "coi",
    `id:i descricao:v operacao:v20 destino_operacao:v20 aplicar_coi:bo cfop:v20 csosn:v20 cst_icms:v20 cst_pis:v20
     cst_cofins:v20 cst_ipi:v20 aliq_icms:n aliq_pis:n aliq_cofins:n aliq_ipi:n dados:j ativo:bo`,
  ),
  tabela("regra_ncm", "id:i ncm:v20 regra:j unica:bo ativo:bo", {
    indices: [idx("regra_ncm", ["ncm"], { onde: "(ativo = true)" })],
  }),
  tabela("excecao_imposto_federal", "id:i ncm:v20 classificacao:j ativo:bo"),
  tabela("tabela_preco", "id:i empresa_id:i descricao:v prioridade:i atacado:bo ativo:bo"),
  tabela("pdv_tabelas_preco", "id:i pdv_id:i tabela_id:i permissao:bo", { escopo: "do_pdv" }),
  tabela("canais_vendas", "id:i descricao:v ativo:bo"),
  tabela(
    "produtos",
    `id:i descricao:v descricao_reduzida:v referencia:v gtin:v20 codigo_anterior:v codigo_fabricante:v
     tipo_produto:c1 grupo_id:i subgrupo_id:i colecao_id:i marca_id:i unidade_id:i ncm_id:v20 cest:v20
     origemmercadoria:s peso_liquido:n4 peso_bruto:n4 observacao:t clube_desconto:bo cashback:n cashback_permitido:bo
     ignorar_campanhas:bo requisitar_referencia:bo permitido_venda:bo vida_util:bo balanca:bo ativo:bo`,
    {
      indices: [
        idx("produtos", ["gtin"]),
        idx("produtos", ["codigo_anterior"]),
        idx("produtos", ["descricao"]),
        { nome: "produtos_descricao_lower_idx", colunas: [], expressao: "lower((descricao)::text)" },
      ],
    },
  ),
  tabela(
    "produtos_empresa",
    "id:i produto_id:i empresa_id:i preco_custo_id:i estoque_minimo:n4 ativo:bo",
    { indices: [idx("produtos_empresa", ["produto_id", "empresa_id"], { unico: true })] },
  ),
  tabela("produtos_armazenamento", "id:i empresa_id:i descricao:v loja:v ativo:bo"),
  tabela(
    "produtos_estoque",
    "id:i produto_id:i armazenamento_id:i saldo_gerencial:n4 saldo_contabil:n4",
    { indices: [idx("produtos_estoque", ["produto_id", "armazenamento_id"], { unico: true })] },
  ),
  tabela(
    "produtos_estoque_grade",
    "id:i produto_id:i grade_id:i armazenamento_id:i saldo_gerencial:n4 saldo_contabil:n4",
    { indices: [idx("produtos_estoque_grade", ["grade_id", "armazenamento_id"], { unico: true })] },
  ),
  tabela(
    "produtos_gradeamento",
    "id:i produto_id:i grade_item1_id:i grade_item2_id:i gtin:v20 gtin_grade:v20 codigo_grade:v20 referencia:v ativo:bo",
    {
      indices: [
        idx("produtos_gradeamento", ["produto_id"]),
        idx("produtos_gradeamento", ["gtin"]),
        idx("produtos_gradeamento", ["gtin_grade"], { onde: "((gtin_grade)::text <> ''::text)" }),
      ],
    },
  ),
  tabela("produtos_grades_itens", "id:i grade:v20 descricao:v ordem:i ativo:bo"),
  tabela("produtos_grupos", "id:i descricao:v ativo:bo"),
  tabela("produtos_subgrupos", "id:i grupo_id:i descricao:v ativo:bo"),
  tabela("produtos_colecoes", "id:i descricao:v ativo:bo"),
  tabela("produtos_marcas", "id:i descricao:v ativo:bo"),
  tabela("produtos_unidades", "id:i sigla:v20 descricao:v tipovalor:c1 ativo:bo"),
  tabela(
    "produtos_preco_venda",
    `id:i produtos_empresa_id:i produto_id:i tabela_id:i valor:n7 valor_promocional:n7 permitir_desconto:bo
     acima_de:n4 valor_acima:n7 clube:n7 cashback:n ativo:bo`,
    { indices: [idx("produtos_preco_venda", ["produtos_empresa_id", "tabela_id"], { unico: true })] },
  ),
  tabela("produtos_preco_custo", "id:i produto_id:i empresa_id:i custo:n7 custo_medio:n7 custo_markup:n7"),
  tabela("produtos_kits", "id:i kit_id:i produto_id:i grade_id:i quantidade:n4 ativo:bo"),
  tabela("produtos_kits_tabela", "id:i kit_id:i produtos_kits_id:i tabela_id:i empresa_id:i valor:n7 ativo:bo"),
  tabela(
    "produtos_imagem",
    "id:i produto_id:i arquivo_id:i filename:v sequencia:i url:t grade_item_id:i ativo:bo",
    { indices: [idx("produtos_imagem", ["produto_id"])] },
  ),
  tabela("produtos_vida_util", "id:i produto_id:i dias:i inativar_sem_estoque:bo ativo:bo"),
  tabela("pedido_compra", "id:i empresa_id:i fornecedor_id:i status:v20 data_emissao:ts data_previsao:d"),
  tabela("pedido_compra_itens", "id:i pedido_compra_id:i produto_id:i grade_id:i quantidade:n4 status:v20"),
  tabela(
    "promocao",
    `id:i descricao:v versao:s valor:n7 aliquota:n datainicio:ts datafim:ts fimindeterminado:bo cash_back:bo
     cash_back_aliquota:n dados:j ativo:bo`,
  ),
  tabela("promocao_empresas", "id:i promocao_id:i empresa_id:i ativo:bo"),
  tabela("promocao_itens", "id:i promocao_id:i produto_id:i grade_id:i ativo:bo", {
    indices: [idx("promocao_itens", ["produto_id"])],
  }),
  tabela("promocao_tabelas", "id:i promocao_id:i tabela_id:i ativo:bo"),
  tabela(
    "sorteio",
    "id:i empresa_id:i descricao:v status:v20 datainicio:d datasorteio:d compra_minima:n canais:j dados:j",
  ),
  tabela(
    "pessoas",
    `id:i nome:v fantasia:v cpf_cnpj:v20 rg_ie:v20 tipo_pessoa:c1 sexo:c1 nascimento_fundacao:d email:v
     cliente:bo fornecedor:bo colaborador:bo segmentos:j classificacoes:j clube_ativacao:bo programa_cashback:bo
     saldo_cashback:n observacao:t ativo:bo`,
    { indices: [idx("pessoas", ["cpf_cnpj"]), idx("pessoas", ["nome"])] },
  ),
  tabela("pessoas_rh", "id:i pessoa_id:i usuario_id:i cargo:v comissao:n vendedor:bo ativo:bo"),
  tabela(
    "pessoas_endereco",
    `id:i pessoa_id:i principal:bo cep:v20 endereco:v numero:v20 complemento:v bairro:v cidade:v uf:c1
     codigo_municipio:v20 ativo:bo`,
    { indices: [idx("pessoas_endereco", ["pessoa_id"])] },
  ),
  tabela("pessoas_fone", "id:i pessoa_id:i codigo_pais:v20 numero:v20 whatsapp:bo principal:bo ativo:bo", {
    indices: [idx("pessoas_fone", ["pessoa_id"])],
  }),
  tabela("pessoas_email", "id:i pessoa_id:i email:v principal:bo ativo:bo"),
  tabela("pessoas_carteira", "id:i pessoa_id:i usuario_id:i descricao:v ativo:bo"),
  tabela("pessoas_segmentos", "id:i descricao:v ativo:bo"),
  tabela("codigo_fone_pais", "id:i pais:v codigo:v20 sigla:v20"),
  tabela(
    "crediario_cliente",
    `id:i pessoa_id:i status:v20 limite:n limite_disponivel:n dia_vencimento:s valor_vencido:n dias_vencido:i
     motivo_bloqueio:v dados:j ativo:bo`,
  ),
  // Hybrid tables: the terminal creates rows before the server knows them.
  tabela(
    "vendas",
    `hibrido_id:i id:i pdv_uuid:u empresa_id:i pdv_id:i caixa_id:i operador_id:i vendedor_id:i cliente_id:i coi_id:i
     serie_id:i documento:i modelo_conversao_id:i serie_conversao_id:i cpf:v20 data_emissao:ts tabela_preco_id:i
     tabela_id:i armazenamento_id:i canal_venda_id:i cliente_endereco_id:i cliente_endereco_entrega_id:i
     orcamento_validade:d moeda_operacao_id:i cambio:n7 prazo_id:i modalidade_id:i imp_condicional:bo
     entrada_saida:c1 tipo_emissao:v20 entrega:v status:v20 orcamento_id:i copia_venda_id:i total_produtos:n
     total_desconto:n total_frete:n total_outras_despesas:n total_nota:n total_custo:n total_lucro:n
     valor_desconto:n observacao:t dados:j`,
    { escopo: "nunca" },
  ),
  tabela(
    "venda_itens",
    `hibrido_id:i id:i pdv_uuid:u hibrido_venda_id:i venda_id:i pdv_id:i empresa_id:i sequencia:i produto_id:i
     grade_id:i descricao:v referencia:v gtin:v20 unidade_medida_id:i medida_descricao:v20 quantidade:n4
     valor_unitario:n7 valor_final:n7 vl_produtos:n sub_desconto:n sub_frete:n sub_outros:n promocional:bo dados:j
     tabela_id:i armazenamento_id:i status:v20 valor:n7 tributavel_quantidade:n4 tributavel_valor:n7
     tributavel_unidade:v20 tributavel_gtin:v20 condicional_id:i condicional_item_id:i promocao_id:i
     ignorar_campanha:bo hash_kit:u produtos_kits_tabela_id:i vl_cashback:n aliq_cashback:n cest:v20 ncm:v20
     cfop:v20 origem_mercadoria:s cst_icms:v20 csosn:v20 bc_icms:n aliq_icms:n vl_icms:n aliq_redicms:n
     bc_icms_st:n aliq_mva:n aliq_redicmsst:n vl_icms_st:n aliq_icmsufdest:n cst_pis:v20 bc_pis:n aliq_pis:n vl_pis:n
     cst_cofins:v20 bc_cofins:n aliq_cofins:n vl_cofins:n cst_ipi:v20 bc_ipi:n aliq_ipi:n vl_ipi:n vl_custo:n
     custo_unitario:n7 origem_item_id:i`,
    { escopo: "nunca" },
  ),
  tabela(
    "financeiro_caixa",
    `hibrido_id:i id:i pdv_uuid:u empresa_id:i pdv_id:i operador_id:i data_abertura:ts saldo_abertura:n
     conferido:bo status:c1 inf_caixa:t inf_conferencia:t saldo_fechamento:n saldo_fechamentocredito:n
     saldo_fechamentodebito:n saldo_fechamentopix:n saldo_fechamentocheque:n saldo_fechamentovale:n
     data_fechamento:ts dados:j`,
    { escopo: "do_pdv" },
  ),
  tabela(
    "tef_lancamento",
    "id:i pdv_uuid:u origem:v20 origem_id:i status:v20 nsu:v documento:v cliente_id:i tef_id:i transacao:j pdv_id:i",
    { escopo: "nunca" },
  ),
  tabela(
    "tef_eventos",
    "id:i pdv_uuid:u tef_lancamento_id:i evento:v20 data_evento:ts dados:j pdv_id:i",
    { escopo: "nunca" },
  ),
];

export const TABELA_POR_NOME = new Map(TABELAS.map((t) => [t.nome, t]));

export function ehHibrida(t: TabelaDef): boolean {
  return t.colunas.some(([c]) => c === "hibrido_id");
}

export function tipoSqlite(pg: string): string {
  const base = pg.toLowerCase();
  if (base === "integer" || base === "bigint" || base === "smallint" || base === "boolean") return "INTEGER";
  if (base === "bytea") return "BLOB";
  return "TEXT";
}

export function colunaBooleana(t: TabelaDef, c: string): boolean {
  return t.colunas.some(([n, tp]) => n === c && tp === "boolean");
}

/** PostgreSQL text of an index, as the server's catalogue would print it. */
export function definicaoIndice(t: TabelaDef, i: IndiceDef): string {
  const cols = i.expressao ?? i.colunas.join(", ");
  const onde = i.onde ? ` WHERE ${i.onde}` : "";
  return `CREATE ${i.unico ? "UNIQUE " : ""}INDEX ${i.nome} ON public.${t.nome} USING btree (${cols})${onde}`;
}

/** The answer of GET /general/pdv/table/full-ddl. */
export function fullDdl(): unknown[] {
  return TABELAS.map((t) => ({
    item: t.nome,
    ddl: t.colunas.map(([column_name, data_type]) => ({ column_name, data_type })),
    chaves: {
      pk: { nome: `${t.nome}_pkey`, colunas: t.pk },
      unique: t.indices
        .filter((i) => i.unico)
        .map((i) => ({ nome: i.nome, colunas: i.colunas, definicao: definicaoIndice(t, i) })),
      indices: t.indices
        .filter((i) => !i.unico)
        .map((i) => ({ nome: i.nome, colunas: i.colunas, definicao: definicaoIndice(t, i) })),
    },
  }));
}
