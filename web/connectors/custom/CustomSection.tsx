// The user's own connectors on the Connectors page: one card per MCP server (those a built-in card
// manages are left to it) and per custom web API, and the command review before a local command runs.

import { useState } from 'react';
import type { Guard } from '../catalog/ConnectorCard';
import { ConfirmCommandDialog } from './ConfirmCommandDialog';
import { CustomApiCard } from './CustomApiCard';
import { McpServerCard } from './McpServerCard';
import type { CustomApi, McpServerRecord } from './types';

export interface CustomSectionProps {
  servers: McpServerRecord[];
  apis: CustomApi[];
  onServer: (record: McpServerRecord) => void;
  onApi: (record: CustomApi) => void;
  guard: Guard;
  reload: () => void;
}

export function CustomSection({ servers, apis, onServer, onApi, guard, reload }: CustomSectionProps) {
  const [confirming, setConfirming] = useState<McpServerRecord | null>(null);
  const shown = servers.filter((s) => !s.managed);
  return (
    <div className="connector-grid custom-connectors">
      {shown.map((s) => (
        <McpServerCard key={s.id} server={s} onChange={onServer} guard={guard} onConfirm={() => setConfirming(s)} onRemoved={reload} />
      ))}
      {apis.map((a) => (
        <CustomApiCard key={a.id} item={a} onChange={onApi} onRemoved={reload} />
      ))}
      {confirming && (
        <ConfirmCommandDialog
          server={confirming}
          onClose={() => setConfirming(null)}
          onConfirmed={(record) => {
            onServer(record);
            setConfirming(null);
          }}
        />
      )}
    </div>
  );
}
