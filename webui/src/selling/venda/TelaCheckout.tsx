// The cashier layout of the sale screen (/checkout).
import { TelaVenda } from './TelaVenda';

export default function TelaCheckout() {
  return <TelaVenda layout="pdv" />;
}
