// The records of the user's own connectors: web APIs with a key and MCP servers.

export interface CustomApiTool {
  name: string;
  generic?: boolean;
  method?: string;
  path?: string;
  tier?: string;
  summary?: string;
  enabled?: boolean;
}

export interface CustomApi {
  id: string;
  kind: 'api';
  name: string;
  base_url?: string;
  status?: string;
  detail?: string | null;
  spec?: boolean;
  auth_mode?: string;
  auth_name?: string | null;
  key_saved?: boolean;
  tools_on?: number;
  tools_total?: number;
  tools?: CustomApiTool[];
}

export interface McpTool {
  name: string;
  title?: string;
  description?: string;
  read_only?: boolean;
  tier?: string;
  enabled?: boolean;
  always_allow?: boolean;
}

export interface McpServerRecord {
  id: string;
  name: string;
  status?: string;
  transport?: string;
  command_line?: string | null;
  url?: string | null;
  use_oauth?: boolean;
  detail?: string | null;
  protocol_version?: string | null;
  duplicate_of?: string | null;
  origin?: string | null;
  auth_mode?: string | null;
  header_names?: string[];
  env_names?: string[];
  key_saved?: boolean;
  tools_on?: number | null;
  tools?: McpTool[];
  confirmed?: boolean;
  auth_url?: string | null;
  managed?: boolean;
}

export interface SnippetValue {
  name: string;
  placeholder?: boolean;
  hint?: string;
  secret?: boolean;
  value?: string;
}

export interface SnippetServer {
  name: string;
  kind?: string;
  transport?: string;
  command_line?: string | null;
  url?: string | null;
  via_mcp_remote?: boolean;
  headers?: SnippetValue[];
  query?: SnippetValue[];
  env?: SnippetValue[];
  blocked?: string | null;
}

export interface SnippetPreview {
  token: string;
  servers: SnippetServer[];
}

export const isCustomApi = (c: unknown): c is CustomApi =>
  typeof c === 'object' && c !== null && (c as { kind?: unknown }).kind === 'api' && typeof (c as { id?: unknown }).id === 'string';
