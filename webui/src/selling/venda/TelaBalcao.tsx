// The counter layout of the sale screen (/balcao).
import { TelaVenda } from './TelaVenda';

export default function TelaBalcao() {
  return <TelaVenda layout="balcao" />;
}
