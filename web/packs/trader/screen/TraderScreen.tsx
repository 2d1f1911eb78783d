import type { PackScreenProps } from '../../registry';

export default function TraderScreen({ pack }: PackScreenProps) {
  return <div className="trader-screen">{pack.name}</div>;
}
