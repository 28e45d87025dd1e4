// Serve mode only (demo and end-to-end runs): the shared fields on one screen, each
// showing the value it hands out.
import { useState } from 'react';
import { Code, SimpleGrid, Stack, Text } from '@mantine/core';
import { AppScreen } from '../../tela/AppScreen';
import { CampoData } from '../CampoData';
import { CampoQuantidade, CampoTotal, CampoUnitario } from '../CampoNumero';
import { DateRangeFilter, type Periodo } from '../DateRangeFilter';
import { isoLocal } from '../datas';
import { ImageUploadField, type ArquivoArmazenado } from '../ImageUploadField';
import { TextoInteligente } from '../TextoInteligente';

const periodoTexto = (p: Periodo) => `${p.dataInicio ? isoLocal(p.dataInicio) : ''}|${p.dataFinal ? isoLocal(p.dataFinal) : ''}`;

export default function CamposDeTeste() {
  const [imagem, setImagem] = useState<ArquivoArmazenado | null>(null);
  const [avatar, setAvatar] = useState<ArquivoArmazenado | null>(null);
  const [texto, setTexto] = useState('');
  const [data, setData] = useState('');
  const [periodo, setPeriodo] = useState('');
  const [total, setTotal] = useState<string | null>('1234.5');
  const [unitario, setUnitario] = useState<string | null>('1.5');
  const [quantidade, setQuantidade] = useState<string | null>('2');
  return (
    <AppScreen titulo="Campos">
      <SimpleGrid cols={2} spacing="lg">
        <Stack gap={4}>
          <ImageUploadField url={imagem?.url} onUpload={setImagem} onRemove={() => setImagem(null)} label="Imagem" data-testid="campo-imagem" />
          <Code data-testid="imagem-resultado">{imagem ? JSON.stringify(imagem) : ''}</Code>
        </Stack>
        <Stack gap={4}>
          <ImageUploadField aparencia="avatar" url={avatar?.url} onUpload={setAvatar} onRemove={() => setAvatar(null)} label="Avatar" data-testid="campo-avatar" />
          <Code data-testid="avatar-resultado">{avatar ? JSON.stringify(avatar) : ''}</Code>
        </Stack>
        <Stack gap={4}>
          <TextoInteligente label="Observação" value={texto} onChange={setTexto} data-testid="campo-texto" />
        </Stack>
        <Stack gap={4}>
          <CampoData label="Nascimento" value={data} onChange={setData} mostrarIdade data-testid="campo-data" />
          <Text size="xs" data-testid="data-resultado">{data}</Text>
          <DateRangeFilter label="Período" onChange={(p) => setPeriodo(periodoTexto(p))} includeNone data-testid="campo-periodo" />
          <Text size="xs" data-testid="periodo-resultado">{periodo}</Text>
        </Stack>
        <Stack gap={4}>
          <CampoTotal label="Total" value={total} onChange={setTotal} data-testid="campo-total" />
          <Text size="xs" data-testid="total-resultado">{String(total)}</Text>
          <CampoUnitario label="Unitário" value={unitario} onChange={setUnitario} data-testid="campo-unitario" />
          <Text size="xs" data-testid="unitario-resultado">{String(unitario)}</Text>
          <CampoQuantidade label="Quantidade" value={quantidade} onChange={setQuantidade} data-testid="campo-quantidade" />
          <Text size="xs" data-testid="quantidade-resultado">{String(quantidade)}</Text>
        </Stack>
      </SimpleGrid>
    </AppScreen>
  );
}
