<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Consiste</name>
    <message>
        <source>O servidor de aplicação devolveu um resultado malformado (%1)</source>
        <translation>The application server returned a malformed result (%1)</translation>
    </message>
    <message>
        <source>falha desconhecida</source>
        <translation>unknown failure</translation>
    </message>
</context>
<context>
    <name>EInOutError</name>
    <message>
        <source>ao abrir</source>
        <translation>opening</translation>
    </message>
    <message>
        <source>ao ler</source>
        <translation>reading</translation>
    </message>
    <message>
        <source>ao fechar</source>
        <translation>closing</translation>
    </message>
    <message>
        <source>Erro de E/S %1 (%2) %3 &apos;%4&apos;</source>
        <translation>I/O error %1 (%2) %3 &apos;%4&apos;</translation>
    </message>
</context>
<context>
    <name>HandleException</name>
    <message>
        <source>Erro desconhecido.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Importação de Dados da Bolsa de Valores</source>
        <translation>Stock Exchange Data Import</translation>
    </message>
    <message>
        <source>Abre a tela IMQ52800</source>
        <translation>Opens the screen IMQ52800</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Arquivo</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Bolsa</source>
        <translation>&amp;Exchange</translation>
    </message>
    <message>
        <source>&amp;Janelas</source>
        <translation>&amp;Windows</translation>
    </message>
    <message>
        <source>Cascata</source>
        <translation>Cascade</translation>
    </message>
    <message>
        <source>Lado a lado</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>Servidor: %1</source>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>Bolsa</source>
        <translation>Exchange</translation>
    </message>
    <message>
        <source>Histórico de importações</source>
        <translation>Import history</translation>
    </message>
    <message>
        <source>Mostra as importações recentes da base, pela tela IMQ52800</source>
        <translation>Shows the store&apos;s recent imports, through the screen IMQ52800</translation>
    </message>
</context>
<context>
    <name>QtMessageDialog</name>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Informação</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirmação</source>
        <translation>Confirmation</translation>
    </message>
</context>
<context>
    <name>Refusal</name>
    <message>
        <source>Outra importação está em andamento neste servidor desde %3 (cliente %1, arquivo %2); nada foi apagado. Tente novamente quando ela terminar.</source>
        <translation>Another import is running on this server since %3 (client %1, file %2); nothing was deleted. Try again when it has finished.</translation>
    </message>
    <message>
        <source>A data a partir da qual apagar as cotações não é válida (dia &quot;%3&quot;, mês &quot;%1&quot;, ano &quot;%2&quot;: o mês vai de 01 a 12, o dia deve existir no mês e o ano tem 4 dígitos); nada foi apagado.</source>
        <translation>The date to delete the quotes from is not valid (day &quot;%3&quot;, month &quot;%1&quot;, year &quot;%2&quot;: the month goes from 01 to 12, the day must exist in the month and the year has 4 digits); nothing was deleted.</translation>
    </message>
    <message>
        <source>A mudança %1 do lote (%2) traz uma data que não é válida (dia &quot;%5&quot;, mês &quot;%4&quot;, ano &quot;%3&quot;); nada do lote foi gravado.</source>
        <translation>Change %1 of the batch (%2) carries a date that is not valid (day &quot;%5&quot;, month &quot;%4&quot;, year &quot;%3&quot;); nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>A mudança %1 do lote (%2) grava a cotação de %3 em %6/%5/%4, que o servidor já guarda; nada do lote foi gravado.</source>
        <translation>Change %1 of the batch (%2) stores the quote of %3 on %6/%5/%4, which the server holds already; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>A mudança %1 do lote (%2) se refere à cotação de %3 em %6/%5/%4, que o servidor não guarda; nada do lote foi gravado.</source>
        <translation>Change %1 of the batch (%2) refers to the quote of %3 on %6/%5/%4, which the server does not hold; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>Na mudança %1 do lote (%2), o campo %3 passa de %4 bytes; nada do lote foi gravado.</source>
        <translation>In change %1 of the batch (%2), the field %3 is longer than %4 bytes; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>Na mudança %1 do lote (%2), o campo %3 tem caracteres fora da página de código 1252; nada do lote foi gravado.</source>
        <translation>In change %1 of the batch (%2), the field %3 holds characters outside code page 1252; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>Na mudança %1 do lote (%2), o campo %3 não tem um valor que o servidor possa gravar; nada do lote foi gravado.</source>
        <translation>In change %1 of the batch (%2), the field %3 holds a value the server cannot store; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>A mudança %1 do lote (%2) não traz os campos do lote; nada do lote foi gravado.</source>
        <translation>Change %1 of the batch (%2) does not carry the batch&apos;s fields; nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>A mudança %1 do lote (%2) falhou no banco de dados do servidor: %3. Nada do lote foi gravado.</source>
        <translation>Change %1 of the batch (%2) failed in the server&apos;s database: %3. Nothing of the batch was stored.</translation>
    </message>
    <message>
        <source>O lote de mudanças enviado ao servidor está malformado; nada foi gravado.</source>
        <translation>The batch of changes sent to the server is malformed; nothing was stored.</translation>
    </message>
    <message>
        <source>Os campos do lote de mudanças enviado ao servidor não são os das cotações; nada foi gravado.</source>
        <translation>The fields of the batch of changes sent to the server are not those of the quotes; nothing was stored.</translation>
    </message>
    <message>
        <source>O registro da importação enviado ao servidor está malformado.</source>
        <translation>The import record sent to the server is malformed.</translation>
    </message>
    <message>
        <source>O nome do arquivo tem %1 bytes; o servidor registra nomes de até %2.</source>
        <translation>The file name has %1 bytes; the server records names of up to %2.</translation>
    </message>
    <message>
        <source>O servidor registra o nome do arquivo sem as pastas, não &quot;%1&quot;.</source>
        <translation>The server records the file name without its folders, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>O nome do arquivo tem caracteres de controle.</source>
        <translation>The file name holds control characters.</translation>
    </message>
    <message>
        <source>O número de linhas do histórico deve ser de 1 a %2, não %1.</source>
        <translation>The number of history rows must be from 1 to %2, not %1.</translation>
    </message>
    <message>
        <source>O banco de dados do servidor de aplicação (%1) falhou: %2</source>
        <translation>The application server&apos;s database (%1) failed: %2</translation>
    </message>
    <message>
        <source>O servidor de aplicação falhou: %1</source>
        <translation>The application server failed: %1</translation>
    </message>
    <message>
        <source>O servidor de aplicação não oferece esta operação; ele pode ser de uma versão anterior.</source>
        <translation>The application server does not offer this operation; it may be of an earlier version.</translation>
    </message>
    <message>
        <source>inclusão</source>
        <translation>insert</translation>
    </message>
    <message>
        <source>alteração</source>
        <translation>modification</translation>
    </message>
    <message>
        <source>exclusão</source>
        <translation>deletion</translation>
    </message>
    <message>
        <source>A importação perdeu a sua vez no servidor: a conexão dele com o banco de dados caiu durante a importação, e nada mais dela será gravado. Importe o arquivo novamente.</source>
        <translation>The import lost its turn on the server: the server&apos;s connection to its database broke during the import, and nothing more of it will be stored. Import the file again.</translation>
    </message>
    <message>
        <source>O lote de mudanças não foi gravado: um lote enviado antes dele nesta importação falhou.</source>
        <translation>The batch of changes was not stored: a batch sent before it in this import failed.</translation>
    </message>
    <message>
        <source>o servidor não conseguiu ler a mensagem enviada (não é JSON válido)</source>
        <translation>the server could not read the message sent (it is not valid JSON)</translation>
    </message>
    <message>
        <source>a mensagem enviada não é um pedido válido ou passa do tamanho máximo que o servidor aceita (max-frame)</source>
        <translation>the message sent is not a valid request or is over the largest size the server takes (max-frame)</translation>
    </message>
    <message>
        <source>o servidor não oferece esta operação; ele pode ser de uma versão anterior</source>
        <translation>the server does not offer this operation; it may be of an earlier version</translation>
    </message>
    <message>
        <source>o servidor não aceitou os argumentos da operação</source>
        <translation>the server did not accept the operation&apos;s arguments</translation>
    </message>
    <message>
        <source>o servidor teve um erro interno</source>
        <translation>the server had an internal error</translation>
    </message>
    <message>
        <source>o servidor não pode atender agora: o banco de dados dele está fora do ar</source>
        <translation>the server cannot serve now: its database is down</translation>
    </message>
    <message>
        <source>o servidor não oferece o objeto pedido</source>
        <translation>the server does not offer the object asked for</translation>
    </message>
    <message>
        <source>o servidor recebeu uma chamada antes de a conexão se ligar ao objeto dele</source>
        <translation>the server got a call before the connection was attached to its object</translation>
    </message>
    <message>
        <source>o servidor já atende o número máximo de conexões</source>
        <translation>the server is serving its maximum number of connections already</translation>
    </message>
    <message>
        <source>o servidor recusou o token de acesso apresentado (ou a falta dele)</source>
        <translation>the server refused the access token presented (or its absence)</translation>
    </message>
    <message>
        <source>O servidor de aplicação recusou a operação (recusa &quot;%1&quot;, que este programa não sabe descrever; o servidor pode ser de outra versão).</source>
        <translation>The application server refused the operation (refusal &quot;%1&quot;, which this program cannot describe; the server may be of another version).</translation>
    </message>
    <message>
        <source>O servidor não gravou os dados: esta importação não tem mais a vez no servidor (ela terminou, ou outra importação tomou a vez); nada deles foi gravado. Importe o arquivo novamente.</source>
        <translation>The server did not store the data: this import no longer holds its turn on the server (it ended, or another import took the turn); nothing of them was stored. Import the file again.</translation>
    </message>
    <message>
        <source>O servidor guarda cotações até %3/%2/%1, depois do fim deste arquivo (%6/%5/%4), que a importação apagaria; nada foi apagado.</source>
        <translation>The server holds quotes up to %3/%2/%1, after the end of this file (%6/%5/%4), which the import would delete; nothing was deleted.</translation>
    </message>
    <message>
        <source>O banco de dados do servidor de aplicação (%1) está cheio: não há espaço no disco dele para gravar.</source>
        <translation>The application server&apos;s database (%1) is full: its disk has no room left to write.</translation>
    </message>
    <message>
        <source>erro %1 do protocolo</source>
        <translation>protocol error %1</translation>
    </message>
</context>
<context>
    <name>ServerSettings</name>
    <message>
        <source>o arquivo do token de acesso %1 não tem token</source>
        <translation>the access token file %1 holds no token</translation>
    </message>
    <message>
        <source>não foi possível ler o arquivo do token de acesso %1: %2</source>
        <translation>cannot read the access token file %1: %2</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 tem tls=&quot;%2&quot;; use true ou false</source>
        <translation>the settings file %1 has tls=&quot;%2&quot;; it takes true or false</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 indica um caFile, mas tls não é true: a conexão não usa TLS</source>
        <translation>the settings file %1 names a caFile but tls is not true: the connection is not TLS</translation>
    </message>
    <message>
        <source>o arquivo do token de acesso %1 pode ser lido por outros usuários; deixe-o legível só pelo dono (chmod 600 %1)</source>
        <translation>the access token file %1 can be read by other users; make it readable by its owner only (chmod 600 %1)</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não informa o host do servidor</source>
        <translation>the settings file %1 names no server host</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não tem uma porta de 1 a 65535 (&quot;%2&quot;)</source>
        <translation>the settings file %1 has no server port from 1 to 65535 (&quot;%2&quot;)</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 tem entradas que não são lidas: %2 (as lidas são [servidor] host, porta, tokenFile, tls, caFile, [geral] idioma e [bolsa] endereco, timeout, tentativas, intervalo)</source>
        <translation>the settings file %1 has entries that are not read: %2 (those read are [servidor] host, porta, tokenFile, tls, caFile, [geral] idioma and [bolsa] endereco, timeout, tentativas, intervalo)</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>arquivo ou pasta inexistente</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>permissão negada</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>operação não permitida</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>é uma pasta</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>uma parte do caminho não é uma pasta</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>nome de arquivo longo demais</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>links simbólicos demais no caminho</source>
        <translation>too many symbolic links in the path</translation>
    </message>
    <message>
        <source>erro de entrada e saída do dispositivo</source>
        <translation>the device&apos;s input/output error</translation>
    </message>
    <message>
        <source>não há espaço livre no dispositivo</source>
        <translation>no space left on the device</translation>
    </message>
    <message>
        <source>arquivos abertos demais</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>arquivos abertos demais no sistema</source>
        <translation>too many open files in the system</translation>
    </message>
    <message>
        <source>sistema de arquivos só para leitura</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>memória insuficiente</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>dispositivo inexistente</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>arquivo grande demais</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>argumento inválido</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>dispositivo ou recurso ocupado</source>
        <translation>device or resource busy</translation>
    </message>
    <message>
        <source>arquivo ocupado</source>
        <translation>file busy</translation>
    </message>
    <message>
        <source>recurso temporariamente indisponível</source>
        <translation>resource temporarily unavailable</translation>
    </message>
    <message>
        <source>chamada interrompida</source>
        <translation>interrupted call</translation>
    </message>
    <message>
        <source>arquivo de rede obsoleto (NFS)</source>
        <translation>stale network file (NFS)</translation>
    </message>
    <message>
        <source>a cota de disco acabou</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>o dispositivo não está conectado</source>
        <translation>the device is not connected</translation>
    </message>
    <message>
        <source>o tempo de espera acabou</source>
        <translation>the wait timed out</translation>
    </message>
    <message>
        <source>erro %1 do sistema</source>
        <translation>system error %1</translation>
    </message>
</context>
<context>
    <name>TNetConnection</name>
    <message>
        <source>Não foi possível conectar ao servidor de aplicação em %1: %2. Verifique se o servidor de aplicação está em execução em %1.</source>
        <translation>Could not connect to the application server at %1: %2. Check that the application server is running at %1.</translation>
    </message>
    <message>
        <source>Não foi possível conectar ao servidor de aplicação em %1: %2. Verifique o endereço do servidor nas configurações.</source>
        <translation>Could not connect to the application server at %1: %2. Check the server&apos;s address in the settings.</translation>
    </message>
    <message>
        <source>Não foi possível conectar ao servidor de aplicação em %1: a conexão foi interrompida (%2). Verifique se o servidor de aplicação está em execução em %1 e se ele exige TLS (a configuração tls).</source>
        <translation>Could not connect to the application server at %1: the connection was broken (%2). Check that the application server is running at %1 and whether it requires TLS (the tls setting).</translation>
    </message>
    <message>
        <source>A conexão com o servidor de aplicação em %1 foi interrompida: %2. Verifique se o servidor de aplicação está em execução em %1.</source>
        <translation>The connection to the application server at %1 was broken: %2. Check that the application server is running at %1.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não respondeu em %2; a conexão foi fechada. Verifique se o servidor de aplicação está em execução em %1.</source>
        <translation>The application server at %1 did not answer within %2; the connection was closed. Check that the application server is running at %1.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 enviou uma resposta inválida: %2. Verifique se %1 é o endereço do servidor de aplicação.</source>
        <translation>The application server at %1 sent an invalid answer: %2. Check that %1 is the application server&apos;s address.</translation>
    </message>
    <message>
        <source>nenhum servidor foi indicado</source>
        <translation>no server was given</translation>
    </message>
    <message>
        <source>a porta não está entre 1 e 65535</source>
        <translation>the port is not between 1 and 65535</translation>
    </message>
    <message>
        <source>o TLS não está disponível neste computador</source>
        <translation>TLS is not available on this computer</translation>
    </message>
    <message>
        <source>O arquivo de certificados %1 (a configuração caFile) não pôde ser lido ou não contém certificados PEM.</source>
        <translation>The certificate file %1 (the caFile setting) could not be read or holds no PEM certificates.</translation>
    </message>
    <message>
        <source>sem resposta em %1</source>
        <translation>no answer within %1</translation>
    </message>
    <message>
        <source>Não foi possível estabelecer uma conexão segura (TLS) com o servidor de aplicação em %1: %2. Verifique se o servidor usa TLS e se o certificado dele é confiável (a configuração caFile).</source>
        <translation>Could not set up a secure (TLS) connection with the application server at %1: %2. Check that the server uses TLS and that its certificate is trusted (the caFile setting).</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou o acesso: %2. Verifique o arquivo do token de acesso (a configuração tokenFile).</source>
        <translation>The application server at %1 refused access: %2. Check the access token file (the tokenFile setting).</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou a conexão: %2.</source>
        <translation>The application server at %1 refused the connection: %2.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou a chamada: %2.</source>
        <translation>The application server at %1 refused the call: %2.</translation>
    </message>
    <message>
        <source>Não foi possível enviar os dados ao servidor de aplicação em %1: %2.</source>
        <translation>Could not send the data to the application server at %1: %2.</translation>
    </message>
    <message>
        <source>a conexão foi fechada antes da resposta</source>
        <translation>the connection was closed before the answer</translation>
    </message>
    <message>
        <source>a conexão foi recusada</source>
        <translation>the connection was refused</translation>
    </message>
    <message>
        <source>o servidor fechou a conexão</source>
        <translation>the server closed the connection</translation>
    </message>
    <message>
        <source>o nome do servidor não foi encontrado</source>
        <translation>the server&apos;s name was not found</translation>
    </message>
    <message>
        <source>o sistema não permitiu a conexão</source>
        <translation>the system did not allow the connection</translation>
    </message>
    <message>
        <source>faltaram recursos do sistema para a conexão</source>
        <translation>the system ran out of resources for the connection</translation>
    </message>
    <message>
        <source>o tempo de espera acabou</source>
        <translation>the wait timed out</translation>
    </message>
    <message>
        <source>a rede falhou ou está inacessível</source>
        <translation>the network failed or is unreachable</translation>
    </message>
    <message>
        <source>a rede falhou por um momento</source>
        <translation>the network failed for a moment</translation>
    </message>
    <message>
        <source>a negociação do TLS falhou</source>
        <translation>the TLS handshake failed</translation>
    </message>
    <message>
        <source>a biblioteca de TLS falhou</source>
        <translation>the TLS library failed</translation>
    </message>
    <message>
        <source>erro de rede %1</source>
        <translation>network error %1</translation>
    </message>
    <message>
        <source>o certificado do servidor não é do nome de host a que se conectou</source>
        <translation>the server&apos;s certificate is not for the host name connected to</translation>
    </message>
    <message>
        <source>o certificado do servidor venceu</source>
        <translation>the server&apos;s certificate has expired</translation>
    </message>
    <message>
        <source>o certificado do servidor ainda não vale</source>
        <translation>the server&apos;s certificate is not valid yet</translation>
    </message>
    <message>
        <source>o certificado do servidor foi revogado</source>
        <translation>the server&apos;s certificate was revoked</translation>
    </message>
    <message>
        <source>o servidor não apresentou um certificado</source>
        <translation>the server presented no certificate</translation>
    </message>
    <message>
        <source>o certificado do servidor não é de uma autoridade confiável</source>
        <translation>the server&apos;s certificate is not from a trusted authority</translation>
    </message>
    <message>
        <source>o certificado do servidor não pôde ser verificado</source>
        <translation>the server&apos;s certificate could not be verified</translation>
    </message>
    <message>
        <source>a resposta não é JSON válido</source>
        <translation>the answer is not valid JSON</translation>
    </message>
    <message>
        <source>a resposta não é uma mensagem JSON-RPC válida</source>
        <translation>the answer is not a valid JSON-RPC message</translation>
    </message>
    <message>
        <source>a resposta passa do tamanho máximo de %1 bytes</source>
        <translation>the answer is over the largest size of %1 bytes</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não oferece o objeto &quot;%2&quot;. Verifique se %1 é o endereço do servidor de aplicação deste módulo.</source>
        <translation>The application server at %1 does not offer the object &quot;%2&quot;. Check that %1 is the address of this module&apos;s application server.</translation>
    </message>
    <message>
        <source>ele exige um token de acesso, e nenhum foi apresentado</source>
        <translation>it requires an access token, and none was presented</translation>
    </message>
    <message>
        <source>o token de acesso apresentado não é o dele</source>
        <translation>the access token presented is not its own</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 está atendendo o número máximo de conexões. Tente novamente mais tarde.</source>
        <translation>The application server at %1 is serving its maximum number of connections. Try again later.</translation>
    </message>
    <message>
        <source>a mensagem passa do tamanho máximo de %1 bytes</source>
        <translation>the message is over the largest size of %1 bytes</translation>
    </message>
    <message>
        <source>a mensagem não pôde ser montada</source>
        <translation>the message could not be made</translation>
    </message>
    <message>
        <source>ela devolve %1 valores por referência para %2 argumentos</source>
        <translation>it hands back %1 by-reference values for %2 arguments</translation>
    </message>
    <message>
        <source>veio mais de uma resposta a um pedido</source>
        <translation>more than one answer came to one request</translation>
    </message>
    <message>
        <source>A conexão com o servidor de aplicação em %1 caiu durante a importação; ela não continua por uma nova conexão.</source>
        <translation>The connection to the application server at %1 was lost during the import; the import does not go on over a new connection.</translation>
    </message>
    <message>
        <source>a resposta é a outro pedido</source>
        <translation>the answer is to another request</translation>
    </message>
</context>
<context>
    <name>TPackage</name>
    <message>
        <source>erro desconhecido</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>Não é possível carregar um módulo: nenhum arquivo foi informado.</source>
        <translation>Cannot load a module: no file name was given.</translation>
    </message>
    <message>
        <source>Não é possível carregar o módulo %1: %2</source>
        <translation>Cannot load the module %1: %2</translation>
    </message>
    <message>
        <source>O arquivo %1 não é um módulo: não exporta Initialize ou GetPackageInfoTable.</source>
        <translation>The file %1 is not a module: it exports no Initialize or no GetPackageInfoTable.</translation>
    </message>
    <message>
        <source>O módulo %1 falhou ao inicializar: %2</source>
        <translation>The module %1 failed to initialize: %2</translation>
    </message>
    <message>
        <source>O módulo %1 não exporta a entrada %2.</source>
        <translation>The module %1 exports no entry %2.</translation>
    </message>
    <message>
        <source>O módulo %1 falhou ao finalizar: %2</source>
        <translation>The module %1 failed to finalize: %2</translation>
    </message>
</context>
<context>
    <name>TTableWindow</name>
    <message>
        <source>Atualizar</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TfrmPadrImportExport</name>
    <message>
        <source>Ajuda</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>imq-host</name>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não tem uma porta de 1 a 65535</source>
        <translation>the server address &quot;%1&quot; has no port from 1 to 65535</translation>
    </message>
    <message>
        <source>PASTA</source>
        <translation>FOLDER</translation>
    </message>
    <message>
        <source>Onde estão os módulos das telas (padrão: $IMQ_PLUGIN_DIR, senão ../lib/imq-plugins ao lado do programa).</source>
        <translation>Where the screen modules are (default: $IMQ_PLUGIN_DIR, else ../lib/imq-plugins beside the program).</translation>
    </message>
    <message>
        <source>HOST:PORTA</source>
        <translation>HOST:PORT</translation>
    </message>
    <message>
        <source>O servidor de aplicação (padrão: [servidor] do arquivo de configurações).</source>
        <translation>The application server (default: the settings file&apos;s [servidor]).</translation>
    </message>
    <message>
        <source>ARQUIVO</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>O arquivo de configurações (INI; padrão: ~/.config/imq/imq-host.ini).</source>
        <translation>The settings file (INI; default: ~/.config/imq/imq-host.ini).</translation>
    </message>
    <message>
        <source>CÓDIGO</source>
        <translation>CODE</translation>
    </message>
    <message>
        <source>Abre a tela desse código ao iniciar (pode repetir), por exemplo IMQ52800.</source>
        <translation>Opens the screen with that code at start (repeatable), e.g. IMQ52800.</translation>
    </message>
    <message>
        <source>IDIOMA</source>
        <translation>LANGUAGE</translation>
    </message>
    <message>
        <source>O idioma das telas e das mensagens, por exemplo pt_BR ou en (padrão: [geral] idioma do arquivo de configurações, senão o do sistema).</source>
        <translation>The language of the screens and messages, e.g. pt_BR or en (default: the settings file&apos;s [geral] idioma, else the system&apos;s).</translation>
    </message>
    <message>
        <source>Salva uma imagem da janela principal assim que aparece e sai.</source>
        <translation>Saves a picture of the main window once it is shown, then quits.</translation>
    </message>
    <message>
        <source>Mostra esta ajuda e sai.</source>
        <translation>Shows this help and exits.</translation>
    </message>
    <message>
        <source>Mostra a versão e sai.</source>
        <translation>Shows the version and exits.</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não é [HOST]:PORTA</source>
        <translation>the server address &quot;%1&quot; is not [HOST]:PORT</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não é HOST:PORTA</source>
        <translation>the server address &quot;%1&quot; is not HOST:PORT</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não tem host</source>
        <translation>the server address &quot;%1&quot; has no host</translation>
    </message>
    <message>
        <source>opção desconhecida %1%2</source>
        <translation>unknown option %1%2</translation>
    </message>
    <message>
        <source>argumento inesperado &quot;%1&quot;</source>
        <translation>unexpected argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--lang: &quot;%1&quot; não é um idioma conhecido (conhecidos: %2)</source>
        <translation>--lang: &quot;%1&quot; is not a known language (known: %2)</translation>
    </message>
    <message>
        <source>Arquivo de configurações (INI): [servidor] host, porta, tokenFile, tls, caFile; [geral] idioma.</source>
        <translation>Settings file (INI): [servidor] host, porta, tokenFile, tls, caFile; [geral] idioma.</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não existe</source>
        <translation>the settings file %1 does not exist</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 tem idioma=&quot;%2&quot;, que não é um idioma conhecido (conhecidos: %3)</source>
        <translation>the settings file %1 has idioma=&quot;%2&quot;, which is not a known language (known: %3)</translation>
    </message>
    <message>
        <source>não foi possível salvar a imagem %1</source>
        <translation>cannot save the picture %1</translation>
    </message>
    <message>
        <source>--open %1: nenhuma tela tem esse código (não há %2)</source>
        <translation>--open %1: no screen has that code (there is no %2)</translation>
    </message>
    <message>
        <source>O ambiente das telas IMQ (IMQ52800, a importação das cotações da Bolsa).</source>
        <translation>The desktop of the IMQ screens (IMQ52800, the import of the stock exchange&apos;s quotes).</translation>
    </message>
    <message>
        <source>Saída: 0 a janela foi fechada; 2 uso incorreto, um arquivo de configurações errado ou nenhuma tela gráfica.</source>
        <translation>Exit status: 0 the window was closed; 2 wrong usage, a wrong settings file or no display.</translation>
    </message>
    <message>
        <source>Veja imq-host(1).</source>
        <translation>See imq-host(1).</translation>
    </message>
    <message>
        <source>Rode imq-host numa sessão gráfica, sob xvfb-run (xvfb-run -a imq-host) ou com QT_QPA_PLATFORM=offscreen.</source>
        <translation>Run imq-host in a graphical session, under xvfb-run (xvfb-run -a imq-host) or with QT_QPA_PLATFORM=offscreen.</translation>
    </message>
    <message>
        <source>não há tela gráfica: DISPLAY e WAYLAND_DISPLAY estão vazios. %1</source>
        <translation>no display: DISPLAY and WAYLAND_DISPLAY are empty. %1</translation>
    </message>
    <message>
        <source>não foi possível abrir a tela gráfica %1 (DISPLAY). %2</source>
        <translation>the display %1 (DISPLAY) could not be opened. %2</translation>
    </message>
    <message>
        <source>Use imq-host --help para ver as opções.</source>
        <translation>See imq-host --help for the options.</translation>
    </message>
</context>
<context>
    <name>imq-import</name>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não tem uma porta de 1 a 65535</source>
        <translation>the server address &quot;%1&quot; has no port from 1 to 65535</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não é [HOST]:PORTA</source>
        <translation>the server address &quot;%1&quot; is not [HOST]:PORT</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não é HOST:PORTA</source>
        <translation>the server address &quot;%1&quot; is not HOST:PORT</translation>
    </message>
    <message>
        <source>o endereço do servidor &quot;%1&quot; não tem host</source>
        <translation>the server address &quot;%1&quot; has no host</translation>
    </message>
    <message>
        <source>Importa arquivos de cotações históricas da Bolsa (COTAHIST, .txt ou .zip) no servidor de aplicação, na ordem dada, como a tela de importação.</source>
        <translation>Imports the exchange&apos;s historical quotes files (COTAHIST, .txt or .zip) into the application server, in the order given, as the import screen does.</translation>
    </message>
    <message>
        <source>Mostra esta ajuda.</source>
        <translation>Shows this help.</translation>
    </message>
    <message>
        <source>Mostra a versão.</source>
        <translation>Shows the version.</translation>
    </message>
    <message>
        <source>O servidor de aplicação (padrão: [servidor] host e porta do arquivo de configurações).</source>
        <translation>The application server (default: [servidor] host and porta of the settings file).</translation>
    </message>
    <message>
        <source>O arquivo de configurações (padrão: ~/.config/imq/imq-host.ini).</source>
        <translation>The settings file (default: ~/.config/imq/imq-host.ini).</translation>
    </message>
    <message>
        <source>ARQUIVO</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>Importa também um arquivo sem o registro final (trailer); sem esta opção ele é recusado.</source>
        <translation>Imports a file without its trailer line too; without this option it is refused.</translation>
    </message>
    <message>
        <source>Só verifica os arquivos e mostra o que a importação agruparia, sem servidor.</source>
        <translation>Only checks the files and shows what the import would group, without a server.</translation>
    </message>
    <message>
        <source>Lista as importações recentes, a mais nova primeiro.</source>
        <translation>Lists the recent imports, newest first.</translation>
    </message>
    <message>
        <source>Quantas importações --history lista (1 a 1000; padrão 20).</source>
        <translation>How many imports --history lists (1 to 1000; default 20).</translation>
    </message>
    <message>
        <source>O idioma dos textos, por exemplo pt_BR ou en (padrão: [geral] idioma do arquivo de configurações, senão o do sistema).</source>
        <translation>The language of the texts, e.g. pt_BR or en (default: [geral] idioma of the settings file, else the system&apos;s).</translation>
    </message>
    <message>
        <source>IDIOMA</source>
        <translation>LANGUAGE</translation>
    </message>
    <message>
        <source>ARQUIVO...</source>
        <translation>FILE...</translation>
    </message>
    <message>
        <source>--check e --history não andam juntos</source>
        <translation>--check and --history do not go together</translation>
    </message>
    <message>
        <source>--limit precisa de um número de 1 a 1000, não &quot;%1&quot;</source>
        <translation>--limit needs a number from 1 to 1000, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--history não recebe arquivos</source>
        <translation>--history takes no files</translation>
    </message>
    <message>
        <source>nenhum arquivo a importar</source>
        <translation>no file to import</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não informa o host do servidor</source>
        <translation>the settings file %1 gives no server host</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não tem uma porta de 1 a 65535 (&quot;%2&quot;)</source>
        <translation>the settings file %1 has no port from 1 to 65535 (&quot;%2&quot;)</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 não existe</source>
        <translation>the settings file %1 does not exist</translation>
    </message>
    <message>
        <source>erro desconhecido</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>situação:</source>
        <translation>status:</translation>
    </message>
    <message>
        <source>período:</source>
        <translation>period:</translation>
    </message>
    <message>
        <source>registros importados:</source>
        <translation>records imported:</translation>
    </message>
    <message>
        <source>registros agrupados:</source>
        <translation>records grouped:</translation>
    </message>
    <message>
        <source>duração:</source>
        <translation>duration:</translation>
    </message>
    <message>
        <source>linhas lidas:</source>
        <translation>lines read:</translation>
    </message>
    <message>
        <source>não importados:</source>
        <translation>not imported:</translation>
    </message>
    <message>
        <source>o arquivo não tem o registro final (trailer); use --accept-no-trailer para aceitá-lo</source>
        <translation>the file has no trailer line; use --accept-no-trailer to accept it</translation>
    </message>
    <message>
        <source>linhas:</source>
        <translation>lines:</translation>
    </message>
    <message>
        <source>linhas de cotação:</source>
        <translation>quote lines:</translation>
    </message>
    <message>
        <source>chaves papel-dia:</source>
        <translation>security-day keys:</translation>
    </message>
    <message>
        <source>Use imq-import --help para ver as opções.</source>
        <translation>Use imq-import --help to see the options.</translation>
    </message>
    <message>
        <source>%1/%2 linhas (%3%)</source>
        <translation>%1/%2 lines (%3%)</translation>
    </message>
    <message>
        <source>%1 linhas/s</source>
        <translation>%1 lines/s</translation>
    </message>
    <message>
        <source>faltam %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>--lang: &quot;%1&quot; não é um idioma conhecido (conhecidos: %2)</source>
        <translation>--lang: &quot;%1&quot; is not a known language (known: %2)</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 tem idioma=&quot;%2&quot;, que não é um idioma conhecido (conhecidos: %3)</source>
        <translation>the settings file %1 has idioma=&quot;%2&quot;, which is not a known language (known: %3)</translation>
    </message>
    <message>
        <source>HOST:PORTA</source>
        <translation>HOST:PORT</translation>
    </message>
    <message>
        <source>Importa sem resumo nem linha de progresso: só os erros são escritos.</source>
        <translation>Imports without a summary or a progress line: only the errors are written.</translation>
    </message>
    <message>
        <source>--quiet é só para importações</source>
        <translation>--quiet is for imports only</translation>
    </message>
    <message>
        <source>%1 a %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>Importação concluída.</source>
        <translation>Import completed.</translation>
    </message>
    <message>
        <source>Quando outra importação ocupa o servidor, espera até SEGUNDOS que ela termine (padrão: 0, o arquivo é recusado com a saída 4).</source>
        <translation>When another import holds the server, waits up to SECONDS for it to finish (default: 0, the file is refused with exit status 4).</translation>
    </message>
    <message>
        <source>SEGUNDOS</source>
        <translation>SECONDS</translation>
    </message>
    <message>
        <source>Importa também quando o servidor guarda cotações depois do fim do arquivo, que a importação apaga; sem esta opção o arquivo é recusado (saída 5).</source>
        <translation>Imports also when the server holds quotes after the end of the file, which the import deletes; without this option the file is refused (exit status 5).</translation>
    </message>
    <message>
        <source>--replace-later é só para importações</source>
        <translation>--replace-later is for imports only</translation>
    </message>
    <message>
        <source>--wait é só para importações</source>
        <translation>--wait is for imports only</translation>
    </message>
    <message>
        <source>--wait precisa de um número de segundos (0 ou mais), não &quot;%1&quot;</source>
        <translation>--wait takes a number of seconds (0 or more), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Use --replace-later para importá-lo assim mesmo.</source>
        <translation>Use --replace-later to import it anyway.</translation>
    </message>
    <message>
        <source>A espera de %1 s acabou.</source>
        <translation>The wait of %1 s ran out.</translation>
    </message>
    <message>
        <source>Use --wait SEGUNDOS para esperar que ela termine.</source>
        <translation>Use --wait SECONDS to wait for it to finish.</translation>
    </message>
    <message>
        <source>Use --accept-no-trailer para importá-lo assim mesmo.</source>
        <translation>Use --accept-no-trailer to import it anyway.</translation>
    </message>
    <message>
        <source>o arquivo de configurações %1 tem [bolsa] %2=&quot;%3&quot;: %4</source>
        <translation>the settings file %1 has [bolsa] %2=&quot;%3&quot;: %4</translation>
    </message>
    <message>
        <source>o endereço redirecionou para %1, que não é aceito (só http ou https, e de https só https)</source>
        <translation>the address redirected to %1, which is not accepted (only http or https, and from https only https)</translation>
    </message>
    <message>
        <source>o endereço precisa ter DDMMAAAA no lugar do dia</source>
        <translation>the address must have DDMMAAAA in place of the day</translation>
    </message>
    <message>
        <source>o endereço precisa ser http:// ou https:// com um host</source>
        <translation>the address must be http:// or https:// with a host</translation>
    </message>
    <message>
        <source>precisa ser um número de segundos de 0.1 a 3600</source>
        <translation>it must be a number of seconds from 0.1 to 3600</translation>
    </message>
    <message>
        <source>precisa ser um número de 1 a 20</source>
        <translation>it must be a number from 1 to 20</translation>
    </message>
    <message>
        <source>precisa ser um número de segundos de 0 a 600</source>
        <translation>it must be a number of seconds from 0 to 600</translation>
    </message>
    <message>
        <source>%1 (depois de %2 tentativas)</source>
        <translation>%1 (after %2 attempts)</translation>
    </message>
    <message>
        <source>não foi possível gravar em %1: %2</source>
        <translation>could not write to %1: %2</translation>
    </message>
    <message>
        <source>a resposta passa de %1 bytes</source>
        <translation>the answer is larger than %1 bytes</translation>
    </message>
    <message>
        <source>o endereço respondeu %1 %2</source>
        <translation>the address answered %1 %2</translation>
    </message>
    <message>
        <source>o endereço ficou %1 s sem responder (%2 bytes recebidos)</source>
        <translation>the address sent nothing for %1 s (%2 bytes received)</translation>
    </message>
    <message>
        <source>a transferência parou no meio (%1 de %2 bytes recebidos)</source>
        <translation>the transfer stopped midway (%1 of %2 bytes received)</translation>
    </message>
    <message>
        <source>a transferência parou no meio (%1 bytes recebidos): %2</source>
        <translation>the transfer stopped midway (%1 bytes received): %2</translation>
    </message>
    <message>
        <source>a resposta não é um arquivo ZIP (%1, %2 bytes)</source>
        <translation>the answer is not a ZIP archive (%1, %2 bytes)</translation>
    </message>
    <message>
        <source>sem tipo informado</source>
        <translation>no type given</translation>
    </message>
    <message>
        <source>o servidor de aplicação não informa a última data que guarda (GetDtMax), e a atualização parte dela; atualize o servidor ou importe os arquivos com imq-import ARQUIVO...</source>
        <translation>the application server does not tell the latest date it holds (GetDtMax), which the catch-up starts from; update the server or import the files with imq-import FILE...</translation>
    </message>
    <message>
        <source>o servidor de aplicação informou como última data guardada %1, que não é uma data</source>
        <translation>the application server gave %1 as the latest date it holds, which is not a date</translation>
    </message>
    <message>
        <source>Atualização: o servidor já guarda cotações até %1; nada a buscar.</source>
        <translation>Catch-up: the server holds quotes up to %1 already; nothing to fetch.</translation>
    </message>
    <message>
        <source>Atualização: o servidor não guarda cotações; só o dia %1.</source>
        <translation>Catch-up: the server holds no quotes; only the day %1.</translation>
    </message>
    <message>
        <source>Atualização: o servidor guarda cotações até %1; dias úteis de %2 a %3 (%4).</source>
        <translation>Catch-up: the server holds quotes up to %1; weekdays from %2 to %3 (%4).</translation>
    </message>
    <message>
        <source>%1 dia</source>
        <translation>%1 day</translation>
    </message>
    <message>
        <source>%1 dias</source>
        <translation>%1 days</translation>
    </message>
    <message>
        <source>%1: já baixado antes: %2</source>
        <translation>%1: fetched before: %2</translation>
    </message>
    <message>
        <source>não foi possível criar a pasta %1</source>
        <translation>could not create the folder %1</translation>
    </message>
    <message>
        <source>%1; nova tentativa em %2 s (%3 de %4)</source>
        <translation>%1; trying again in %2 s (%3 of %4)</translation>
    </message>
    <message>
        <source>%1: baixado de %2 (%3 bytes)</source>
        <translation>%1: fetched from %2 (%3 bytes)</translation>
    </message>
    <message>
        <source>%1: não é dia de pregão (%2 respondeu 404: não há arquivo deste dia)</source>
        <translation>%1: not a trading day (%2 answered 404: there is no file for this day)</translation>
    </message>
    <message>
        <source>recusado: %1. Nada foi guardado, e a atualização para neste dia.</source>
        <translation>refused: %1. Nothing was kept, and the catch-up stops at this day.</translation>
    </message>
    <message>
        <source>o arquivo traz cotações de %1 a %2, não do dia %3</source>
        <translation>the file holds quotes from %1 to %2, not of the day %3</translation>
    </message>
    <message>
        <source>--catch-up não anda com --check nem --history</source>
        <translation>--catch-up does not go with --check or --history</translation>
    </message>
    <message>
        <source>--until precisa de uma data DDMMAAAA, não &quot;%1&quot;</source>
        <translation>--until needs a date DDMMAAAA, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--until %1 é depois de hoje (%2)</source>
        <translation>--until %1 is after today (%2)</translation>
    </message>
    <message>
        <source>Busca no endereço da Bolsa ([bolsa] endereco) os arquivos diários depois da última data do servidor, até hoje, e os importa em ordem.</source>
        <translation>Fetches the daily files after the server&apos;s latest date, up to today, from the exchange&apos;s address ([bolsa] endereco) and imports them in order.</translation>
    </message>
    <message>
        <source>Com --catch-up: o último dia a buscar (padrão: hoje).</source>
        <translation>With --catch-up: the last day to fetch (default: today).</translation>
    </message>
    <message>
        <source>--catch-up não recebe arquivos</source>
        <translation>--catch-up takes no files</translation>
    </message>
    <message>
        <source>%1: já baixado antes, a importar: %2</source>
        <translation>%1: fetched before, to import: %2</translation>
    </message>
    <message>
        <source>%1: a buscar de %2</source>
        <translation>%1: to fetch from %2</translation>
    </message>
    <message>
        <source>--until e --dry-run são só para --catch-up</source>
        <translation>--until and --dry-run are for --catch-up only</translation>
    </message>
    <message>
        <source>Com --catch-up: só lista os dias que buscaria, sem buscar nem importar.</source>
        <translation>With --catch-up: only lists the days it would fetch, without fetching or importing.</translation>
    </message>
    <message>
        <source>Os arquivos a importar, na ordem (.txt ou .zip; não a entrada padrão).</source>
        <translation>The files to import, in order (.txt or .zip; not standard input).</translation>
    </message>
    <message>
        <source>Saída: 0 importado (ou verificado, listado); 1 arquivo recusado; 2 uso incorreto; 3 servidor inacessível ou com falha; 4 outra importação ocupa o servidor; 5 o servidor guarda cotações depois do fim do arquivo; 130 interrompido (SIGINT, SIGTERM).</source>
        <translation>Exit status: 0 imported (or checked, listed); 1 a file refused; 2 wrong usage; 3 the server unreachable or failed; 4 another import holds the server; 5 the server holds quotes after the file&apos;s end; 130 stopped (SIGINT, SIGTERM).</translation>
    </message>
    <message>
        <source>Veja imq-import(1).</source>
        <translation>See imq-import(1).</translation>
    </message>
    <message>
        <source>--limit é só para --history</source>
        <translation>--limit is for --history only</translation>
    </message>
    <message>
        <source>&quot;-&quot;: imq-import não lê a entrada padrão, pois lê o arquivo duas vezes (a verificação e a importação); salve-o num arquivo e dê o caminho dele (./- para um arquivo chamado -)</source>
        <translation>&quot;-&quot;: imq-import does not read standard input, as it reads the file twice (the check and the import); save it to a file and give its path (./- for a file named -)</translation>
    </message>
    <message>
        <source>imq-import: parando; as linhas em mãos são enviadas (um segundo sinal, como outro Ctrl+C, encerra já, deixando a importação incompleta)</source>
        <translation>imq-import: stopping; the lines in hand are sent (a second signal, such as another Ctrl+C, ends it at once, leaving the import incomplete)</translation>
    </message>
    <message>
        <source>--server não vale com --check, que não usa servidor</source>
        <translation>--server does not go with --check, which uses no server</translation>
    </message>
    <message>
        <source>--accept-no-trailer não vale com --history</source>
        <translation>--accept-no-trailer does not go with --history</translation>
    </message>
    <message>
        <source>Escreve o resultado (da importação, de --check, de --history ou de --catch-up) como um documento JSON na saída padrão, para scripts.</source>
        <translation>Writes the result (of the import, of --check, of --history or of --catch-up) as one JSON document on standard output, for scripts.</translation>
    </message>
    <message>
        <source>Atualização: o dia %1 ficou incompleto (importação de %2, %3); ele é importado de novo.</source>
        <translation>Catch-up: the day %1 was left incomplete (import of %2, %3); it is imported again.</translation>
    </message>
    <message>
        <source>a base tem um período incompleto desde %1 (importação de %2, %3), que a atualização não completa: importe esse arquivo novamente para completá-lo.</source>
        <translation>the store has a period incomplete from %1 (import of %2, %3), which the catch-up does not complete: import that file again to make it whole.</translation>
    </message>
    <message>
        <source>o endereço respondeu 404 (não há arquivo deste dia), mas a base guarda parte das cotações dele</source>
        <translation>the address answered 404 (there is no file for this day), but the store holds part of its quotes</translation>
    </message>
</context>
</TS>
