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
        <source>O servidor de aplicação em %1 não oferece o objeto &quot;%2&quot; (%3). Verifique se %1 é o endereço do servidor de aplicação deste módulo.</source>
        <translation>The application server at %1 does not offer the object &quot;%2&quot; (%3). Check that %1 is the address of this module&apos;s application server.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou o acesso: %2. Verifique o arquivo do token de acesso (a configuração tokenFile).</source>
        <translation>The application server at %1 refused access: %2. Check the access token file (the tokenFile setting).</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 está atendendo o número máximo de conexões (%2). Tente novamente mais tarde.</source>
        <translation>The application server at %1 is serving its maximum number of connections (%2). Try again later.</translation>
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
    <name>TfrmPadrImportExport</name>
    <message>
        <source>Ajuda</source>
        <translation>Help</translation>
    </message>
</context>
</TS>
